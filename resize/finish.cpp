#include "resize/finish.h"

#include <cstring>

namespace vesmarin {

namespace {

void copyPackedPels(const std::uint8_t* in, std::int64_t first, std::int64_t count, int bpp,
                    std::uint8_t* out) {
  const int perByte = 8 / bpp;
  for (std::int64_t x = 0; x < count; ++x) {
    const std::uint8_t index = gbmPackedIndex(in, first + x, bpp);
    const int shift = 8 - bpp * static_cast<int>(x % perByte + 1);
    out[x / perByte] = static_cast<std::uint8_t>(out[x / perByte] | index << shift);
  }
}

// Over a background, in the samples' own width: 8-bit samples with alpha 255 as opaque, 16-bit
// ones with 65535.
template <typename Sample, std::uint32_t kOpaque>
void flattenPels(const Sample* in, std::int64_t count, const Sample (&background)[3], Sample* out) {
  for (std::int64_t x = 0; x < count; ++x, in += 4, out += 3) {
    const std::uint64_t alpha = in[3];
    for (int c = 0; c < 3; ++c) {
      const std::uint64_t sum = in[c] * alpha + background[c] * (kOpaque - alpha) + kOpaque / 2;
      out[c] = static_cast<Sample>(sum / kOpaque);
    }
  }
}

void flattenRow(const std::uint8_t* in, std::int64_t count, int bpp, const GBMRGB& background,
                std::uint8_t* out) {
  if (bpp == 32) {
    const std::uint8_t colour[3] = {background.b, background.g, background.r};
    flattenPels<std::uint8_t, 255>(in, count, colour, out);
    return;
  }
  const std::uint16_t colour[3] = {static_cast<std::uint16_t>(background.b * 257),
                                   static_cast<std::uint16_t>(background.g * 257),
                                   static_cast<std::uint16_t>(background.r * 257)};
  flattenPels<std::uint16_t, 65535>(reinterpret_cast<const std::uint16_t*>(in), count, colour,
                                    reinterpret_cast<std::uint16_t*>(out));
}

}  // namespace

int flattenedDepth(int bpp) {
  if (bpp == 32) return 24;
  if (bpp == 64) return 48;
  return bpp;
}

void finishImage(const PelImage& image, const Window& window, const GBMRGB* background,
                 std::uint8_t* out) {
  const bool flatten = background != nullptr && flattenedDepth(image.bpp) != image.bpp;
  const int outBpp = flatten ? flattenedDepth(image.bpp) : image.bpp;
  const std::uint64_t outStride = gbmRowStride(window.width, outBpp);
  for (std::int64_t top = 0; top < window.height; ++top) {
    const std::uint8_t* in = image.rowFromTop(window.top + top);
    std::uint8_t* row = out + static_cast<std::uint64_t>(window.height - 1 - top) * outStride;
    std::memset(row, 0, outStride);
    if (flatten) {
      flattenRow(in + window.left * image.bpp / 8, window.width, image.bpp, *background, row);
    } else if (image.bpp >= 8) {
      std::memcpy(row, in + window.left * image.bpp / 8,
                  static_cast<std::size_t>(window.width * image.bpp / 8));
    } else {
      copyPackedPels(in, window.left, window.width, image.bpp, row);
    }
  }
}

}  // namespace vesmarin
