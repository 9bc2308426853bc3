/*
 * Sizes pixel buffers and turns palette images into true colour ahead of a filtered scaling. The
 * resize call takes its buffers by pixelBufferSize, asks isGrayscalePalette whether one gray
 * channel will do, and calls expandTo24Bit when it won't. QueryExist stands apart: it checks the
 * source before the rest of the request is read.
 */
#include "resize/colour.h"

#include <limits>

#include "platform/os/files.h"

namespace vesmarin {

unsigned long QueryExist(var& fileName) { return os::isReadableFile(fileName) ? 1 : 0; }

unsigned long isGrayscalePalette(const GBMRGB* palette, int count) {
  return count >= 1 && count <= 256 && gbmIsGrayPalette(palette, count) ? 1 : 0;
}

std::size_t pixelBufferSize(std::int64_t width, std::int64_t height, std::int64_t bpp) {
  constexpr std::int64_t maxDimension = std::numeric_limits<std::int32_t>::max();
  if (width < 1 || height < 1 || bpp < 1 || width > maxDimension || height > maxDimension) return 0;
  const std::uint64_t rowBytes = gbmRowStride(width, bpp);
  // Dividing the limit instead of multiplying first keeps the product below from overflowing.
  if (rowBytes > GBM_MAX_IMAGE_BYTES / static_cast<std::uint64_t>(height)) return 0;
  return static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(height));
}

unsigned long expandTo24Bit(const ResizeServices& services, GBM* gbm, const GBMRGB* palette,
                            std::uint8_t** data, std::size_t* size) {
  if (gbm->bpp == 24) return 1;
  const std::int64_t width = gbm->w;
  const std::int64_t height = gbm->h;
  const std::uint64_t inStride = gbmRowStride(width, gbm->bpp);
  const std::uint64_t outStride = gbmRowStride(width, 24);
  const std::size_t outSize = pixelBufferSize(width, height, 24);
  // A size of 0, beyond the limit, fails in the same way as lack of memory.
  std::uint8_t* out = outSize ? services.bufferAlloc(outSize) : nullptr;
  if (out == nullptr) return 0;

  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* in = *data + static_cast<std::uint64_t>(y) * inStride;
    std::uint8_t* pel = out + static_cast<std::uint64_t>(y) * outStride;
    for (std::int64_t x = 0; x < width; ++x, pel += 3) {
      // The index isn't checked, so the palette needs an entry for each value of the depth: 16 at
      // 4 bpp.
      const GBMRGB& entry = palette[gbmPackedIndex(in, x, gbm->bpp)];
      pel[0] = entry.b;
      pel[1] = entry.g;
      pel[2] = entry.r;
    }
  }
  // Released only here, because the loop reads its rows to the end.
  services.bufferFree(*data);
  *data = out;
  *size = outSize;
  gbm->bpp = 24;
  return 1;
}

}  // namespace vesmarin
