#include "resize/pels.h"

#include <cstring>

namespace vesmarin {

PelColour pelColour(const PelImage& image, const std::uint8_t* row, std::int64_t x) {
  constexpr float k8 = 1.0f / 255.0f;
  constexpr float k16 = 1.0f / 65535.0f;
  switch (image.bpp) {
    case 24:
    case 32: {
      const std::uint8_t* pel = row + x * (image.bpp / 8);
      const float alpha = image.bpp == 32 ? pel[3] * k8 : 1.0f;
      return {pel[2] * k8, pel[1] * k8, pel[0] * k8, alpha};
    }
    case 48:
    case 64: {
      std::uint16_t pel[4] = {0, 0, 0, 65535};
      std::memcpy(pel, row + x * (image.bpp / 8), static_cast<std::size_t>(image.bpp / 8));
      return {pel[2] * k16, pel[1] * k16, pel[0] * k16, pel[3] * k16};
    }
    default: {
      const GBMRGB& entry = image.palette[gbmPackedIndex(row, x, image.bpp)];
      return {entry.r * k8, entry.g * k8, entry.b * k8, 1.0f};
    }
  }
}

}  // namespace vesmarin
