// A scaled image as the resize function's last stages see it: the pixel layout of
// platform/gbm/gbm.h (rows bottom first, padded to 4 bytes) at any depth the scalers make.
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"

namespace vesmarin {

struct PelImage {
  const std::uint8_t* data;
  std::int64_t width;
  std::int64_t height;
  int bpp;
  const GBMRGB* palette;  // for 1, 4 and 8 bpp

  std::uint64_t stride() const { return gbmRowStride(width, bpp); }
  // Row `top` counted from the top of the picture.
  const std::uint8_t* rowFromTop(std::int64_t top) const {
    return data + static_cast<std::uint64_t>(height - 1 - top) * stride();
  }
};

// The colour of pel x of a row, components from 0 to 1 (red, green, blue), and its opacity.
struct PelColour {
  float r, g, b, alpha;
};
PelColour pelColour(const PelImage& image, const std::uint8_t* row, std::int64_t x);

}  // namespace vesmarin
