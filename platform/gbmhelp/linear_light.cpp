#include "platform/gbmhelp/linear_light.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gbmhelp/buffer.h"
#include "platform/gbmhelp/workers.h"
#include "platform/os/memory.h"

namespace gbmhelp {

namespace {

double decodeSrgb(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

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

// One row of the caller's layout into 16-bit linear light of 3 or 4 samples a pel: each colour
// sample through `linear`, alpha widened (8-bit) or kept (16-bit). Gray pels become three equal
// samples. Plain loops per layout, so that the compiler keeps the lookups tight.
template <typename Sample>
void decodeSamples(const Sample* in, std::int32_t width, const Shape& shape,
                   const std::uint16_t* linear, std::uint16_t* out) {
  if (shape.channels == 1) {
    for (std::int32_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = linear[in[x]];
    return;
  }
  if (!shape.alpha) {
    for (std::int64_t i = 0; i < 3 * static_cast<std::int64_t>(width); ++i) out[i] = linear[in[i]];
    return;
  }
  const int alphaScale = sizeof(Sample) == 1 ? 257 : 1;
  for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4) {
    out[0] = linear[in[0]];
    out[1] = linear[in[1]];
    out[2] = linear[in[2]];
    out[3] = static_cast<std::uint16_t>(in[3] * alphaScale);
  }
}

void decodeRow(const std::uint8_t* in, std::int32_t width, const Shape& shape, std::uint16_t* out) {
  if (shape.wideSamples) {
    decodeSamples(reinterpret_cast<const std::uint16_t*>(in), width, shape, linearOf16().data(),
                  out);
  } else {
    decodeSamples(in, width, shape, linearOf8().data(), out);
  }
}

// One row of 16-bit linear light back into the caller's layout (the gray level from green).
template <typename Sample>
void encodeSamples(const std::uint16_t* in, std::int32_t width, const Shape& shape,
                   const Sample* srgb, Sample* out) {
  if (shape.channels == 1) {
    for (std::int32_t x = 0; x < width; ++x) out[x] = srgb[in[3 * x + 1]];
    return;
  }
  if (!shape.alpha) {
    for (std::int64_t i = 0; i < 3 * static_cast<std::int64_t>(width); ++i) out[i] = srgb[in[i]];
    return;
  }
  for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4) {
    out[0] = srgb[in[0]];
    out[1] = srgb[in[1]];
    out[2] = srgb[in[2]];
    out[3] = sizeof(Sample) == 1 ? static_cast<Sample>((in[3] + 128) / 257) : in[3];
  }
}

void encodeRow(const std::uint16_t* in, std::int32_t width, const Shape& shape, std::uint8_t* out) {
  if (shape.wideSamples) {
    encodeSamples(in, width, shape, srgb16Of().data(), reinterpret_cast<std::uint16_t*>(out));
  } else {
    encodeSamples(in, width, shape, srgb8Of().data(), out);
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

Layout linearLayoutOf(Layout layout) {
  return shapeOf(layout).alpha ? Layout::Bgra16 : Layout::Bgr16;
}

void decodeLinearRow(const std::uint8_t* in, std::int32_t width, Layout layout,
                     std::uint16_t* out) {
  decodeRow(in, width, shapeOf(layout), out);
}

void encodeLinearRow(const std::uint16_t* in, std::int32_t width, Layout layout,
                     std::uint8_t* out) {
  encodeRow(in, width, shapeOf(layout), out);
}

bool resampleLinear(const SourceImage& src, const OutputImage& dst, Layout layout,
                    const KernelDef& kernel) {
  const Shape shape = shapeOf(layout);
  const int wideBpp = shape.alpha ? 64 : 48;
  const Layout wideLayout = linearLayoutOf(layout);
  // A table lookup costs about a quarter of a multiply-add.
  constexpr double kLookupWork = 0.25;

  const std::size_t linearStride = gbmRowStride(src.width, wideBpp);
  Buffer<std::uint8_t> linearSource;
  if (!linearSource.allocateRowsUninitialised(linearStride, static_cast<std::size_t>(src.height))) {
    return false;
  }
  // Written once, front to back, right after it is taken: on large pages its first writes cost a
  // few dozen faults instead of tens of thousands.
  os::adviseHugePages(linearSource.data(), linearStride * static_cast<std::size_t>(src.height));
  eachRow(src.height, kLookupWork * src.width * shape.channels, [&](std::int32_t y) {
    std::uint8_t* row = &linearSource[y * linearStride];
    decodeRow(src.data + y * src.stride, src.width, shape, reinterpret_cast<std::uint16_t*>(row));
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
