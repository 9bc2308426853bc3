#include "platform/gbmhelp/linear_light.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gbmhelp/buffer.h"
#include "platform/gbmhelp/workers.h"

namespace gbmhelp {

namespace {

double decodeSrgb(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

double encodeSrgb(double l) {
  return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

// A table of `entries` values: `curve` of i / (entries - 1), scaled to `top` and rounded. Each
// table is made on its first use, so a call pays only for the ones its depth needs.
template <typename T>
std::vector<T> curveTable(int entries, double (*curve)(double), double top) {
  std::vector<T> table(static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    table[static_cast<std::size_t>(i)] =
        static_cast<T>(std::lround(curve(i / static_cast<double>(entries - 1)) * top));
  }
  return table;
}

const std::vector<std::uint16_t>& linearOf8() {
  static const auto table = curveTable<std::uint16_t>(256, decodeSrgb, 65535);
  return table;
}
const std::vector<std::uint16_t>& linearOf16() {
  static const auto table = curveTable<std::uint16_t>(65536, decodeSrgb, 65535);
  return table;
}
const std::vector<std::uint8_t>& srgb8Of() {
  static const auto table = curveTable<std::uint8_t>(65536, encodeSrgb, 255);
  return table;
}
const std::vector<std::uint16_t>& srgb16Of() {
  static const auto table = curveTable<std::uint16_t>(65536, encodeSrgb, 65535);
  return table;
}

struct Shape {
  int channels;      // samples of a pel in the caller's layout
  bool wideSamples;  // the caller's samples are 16-bit
  bool alpha;
};

Shape shapeOf(Layout layout) {
  switch (layout) {
    case Layout::Gray8:
      return {1, false, false};
    case Layout::Bgr8:
      return {3, false, false};
    case Layout::Bgra8:
      return {4, false, true};
    case Layout::Bgr16:
      return {3, true, false};
    case Layout::Bgra16:
      return {4, true, true};
  }
  return {3, false, false};
}

std::uint16_t sampleAt(const std::uint8_t* row, std::int64_t i, bool wide) {
  if (!wide) return row[i];
  std::uint16_t sample;
  std::memcpy(&sample, row + 2 * i, 2);
  return sample;
}

void storeAt(std::uint8_t* row, std::int64_t i, bool wide, std::uint16_t sample) {
  if (wide) {
    std::memcpy(row + 2 * i, &sample, 2);
  } else {
    row[i] = static_cast<std::uint8_t>(sample);
  }
}

// One row of the caller's layout into 16-bit linear light of 3 or 4 samples a pel.
void decodeRow(const std::uint8_t* in, std::int32_t width, const Shape& shape,
               std::uint16_t* out) {
  const std::uint16_t* linear = shape.wideSamples ? linearOf16().data() : linearOf8().data();
  for (std::int32_t x = 0; x < width; ++x) {
    if (shape.channels == 1) {
      const std::uint16_t level = linear[in[x]];
      out[0] = out[1] = out[2] = level;
      out += 3;
      continue;
    }
    const std::int64_t first = static_cast<std::int64_t>(x) * shape.channels;
    for (int c = 0; c < 3; ++c) out[c] = linear[sampleAt(in, first + c, shape.wideSamples)];
    if (shape.alpha) {
      const std::uint16_t alpha = sampleAt(in, first + 3, shape.wideSamples);
      out[3] = shape.wideSamples ? alpha : static_cast<std::uint16_t>(alpha * 257);
    }
    out += shape.alpha ? 4 : 3;
  }
}

// One row of 16-bit linear light back into the caller's layout (the gray level from green).
void encodeRow(const std::uint16_t* in, std::int32_t width, const Shape& shape,
               std::uint8_t* out) {
  const int wideChannels = shape.alpha ? 4 : 3;
  const std::uint8_t* srgb8 = shape.wideSamples ? nullptr : srgb8Of().data();
  const std::uint16_t* srgb16 = shape.wideSamples ? srgb16Of().data() : nullptr;
  for (std::int32_t x = 0; x < width; ++x, in += wideChannels) {
    if (shape.channels == 1) {
      out[x] = srgb8[in[1]];
      continue;
    }
    const std::int64_t first = static_cast<std::int64_t>(x) * shape.channels;
    for (int c = 0; c < 3; ++c) {
      const std::uint16_t level = srgb16 != nullptr ? srgb16[in[c]] : srgb8[in[c]];
      storeAt(out, first + c, shape.wideSamples, level);
    }
    if (shape.alpha) {
      const std::uint16_t alpha =
          shape.wideSamples ? in[3] : static_cast<std::uint16_t>((in[3] + 128) / 257);
      storeAt(out, first + 3, shape.wideSamples, alpha);
    }
  }
}

// Runs convert(y) for every row below `rows` on the workers; a row costs about `rowWork`.
template <typename Convert>
void eachRow(std::int32_t rows, double rowWork, const Convert& convert) {
  const int parts = workerCount(rowWork * rows, rows);
  runParts(parts, [&](int part) {
    const auto begin = static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * part / parts);
    const auto end =
        static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * (part + 1) / parts);
    for (std::int32_t y = begin; y < end; ++y) convert(y);
  });
}

}  // namespace

bool resampleLinear(const SourceImage& src, const OutputImage& dst, Layout layout,
                    const KernelDef& kernel) {
  const Shape shape = shapeOf(layout);
  const int wideBpp = shape.alpha ? 64 : 48;
  const Layout wideLayout = shape.alpha ? Layout::Bgra16 : Layout::Bgr16;
  // A table lookup costs about a quarter of a multiply-add.
  constexpr double kLookupWork = 0.25;

  const std::size_t linearStride = gbmRowStride(src.width, wideBpp);
  Buffer<std::uint8_t> linearSource;
  if (!linearSource.allocateRowsUninitialised(linearStride, static_cast<std::size_t>(src.height))) {
    return false;
  }
  eachRow(src.height, kLookupWork * src.width * shape.channels, [&](std::int32_t y) {
    std::uint8_t* row = &linearSource[y * linearStride];
    decodeRow(src.data + y * src.stride, src.width, shape,
              reinterpret_cast<std::uint16_t*>(row));
  });

  // 16-bit layouts are resampled into the output itself and encoded there in place.
  Buffer<std::uint8_t> linearOutput;
  const std::size_t outStride = gbmRowStride(dst.width, wideBpp);
  std::uint8_t* resampled = dst.data;
  if (!shape.wideSamples) {
    if (!linearOutput.allocate(static_cast<std::size_t>(dst.height) * outStride)) return false;
    resampled = linearOutput.data();
  }
  if (!resample({linearSource.data(), src.width, src.height, linearStride},
                {resampled, dst.width, dst.height, outStride}, wideLayout, kernel)) {
    return false;
  }
  linearSource.release();
  eachRow(dst.height, kLookupWork * dst.width * shape.channels, [&](std::int32_t y) {
    std::uint8_t* out = dst.data + y * dst.stride;
    if (!shape.wideSamples) std::memset(out, 0, dst.stride);
    encodeRow(reinterpret_cast<const std::uint16_t*>(resampled + y * outStride), dst.width, shape,
              out);
  });
  return true;
}

}  // namespace gbmhelp
