#include "resize/colour.h"

#include <limits>

#include "platform/gbmhelp/source_rows.h"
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
  std::uint8_t* out = outSize ? services.bufferAlloc(outSize) : nullptr;
  if (out == nullptr) return 0;

  for (std::int64_t y = 0; y < height; ++y) {
    gbmhelp::paletteRowTo24(*data + static_cast<std::uint64_t>(y) * inStride, width, gbm->bpp,
                            palette, out + static_cast<std::uint64_t>(y) * outStride);
  }
  services.bufferFree(*data);
  *data = out;
  *size = outSize;
  gbm->bpp = 24;
  return 1;
}

}  // namespace vesmarin
