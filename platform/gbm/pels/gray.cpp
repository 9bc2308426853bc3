#include "platform/gbm/pels/gray.h"

#include <cstring>

#include "platform/gbm/pels/rows.h"

namespace gbm {

namespace {

template <typename Sample>
bool pelsAreGray(const GBM& gbm, const std::uint8_t* data, int channels) {
  const std::uint64_t stride = gbmRowStride(gbm.w, gbm.bpp);
  for (std::int64_t y = 0; y < gbm.h; ++y) {
    const std::uint8_t* row = rowAt(data, stride, y);
    for (std::int64_t x = 0; x < gbm.w; ++x) {
      Sample bgr[3];
      std::memcpy(bgr, row + static_cast<std::size_t>(x) * channels * sizeof(Sample), sizeof bgr);
      if (bgr[0] != bgr[1] || bgr[1] != bgr[2]) return false;
    }
  }
  return true;
}

template <typename Sample>
void extractGray(const std::uint8_t* src, std::uint8_t* dst, std::int32_t w, int channels,
                 bool alpha) {
  const int outChannels = alpha ? 2 : 1;
  for (std::int32_t x = 0; x < w; ++x) {
    const std::uint8_t* pel = src + static_cast<std::size_t>(x) * channels * sizeof(Sample);
    std::uint8_t* out = dst + static_cast<std::size_t>(x) * outChannels * sizeof(Sample);
    std::memcpy(out, pel + sizeof(Sample), sizeof(Sample));
    if (alpha) std::memcpy(out + sizeof(Sample), pel + 3 * sizeof(Sample), sizeof(Sample));
  }
}

}  // namespace

bool isGrayImage(const GBM& gbm, const std::uint8_t* data) {
  switch (gbm.bpp) {
    case 32: return pelsAreGray<std::uint8_t>(gbm, data, 4);
    case 48: return pelsAreGray<std::uint16_t>(gbm, data, 3);
    case 64: return pelsAreGray<std::uint16_t>(gbm, data, 4);
    default: return false;
  }
}

void grayRowOf(const std::uint8_t* src, std::uint8_t* dst, std::int32_t w, int bpp) {
  if (bpp == 32) {
    extractGray<std::uint8_t>(src, dst, w, 4, true);
  } else {
    extractGray<std::uint16_t>(src, dst, w, bpp / 16, bpp == 64);
  }
}

}  // namespace gbm
