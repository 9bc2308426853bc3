// The last pixel stage of the resize function: the window that `cover` keeps is cut out of the
// scaled image, and with a background its alpha is composited onto that colour.
#pragma once

#include <cstdint>

#include "resize/pels.h"

namespace vesmarin {

// The depth of an image of `bpp` composited onto a background: 32 gives 24 and 64 gives 48
// (alpha dropped); an image without alpha keeps its depth.
int flattenedDepth(int bpp);

// The window of the final size to keep, in pels from the scaled image's left and top edges.
struct Window {
  std::int64_t left;
  std::int64_t top;
  std::int64_t width;
  std::int64_t height;
};

// Writes `window` of `image` into `out` (the gbm layout at the window's size, padding set to 0),
// at depth flattenedDepth(image.bpp) composited onto *background when it is given, else at the
// image's depth. Compositing is "over": colour x alpha + background x (1 - alpha), rounded.
void finishImage(const PelImage& image, const Window& window, const GBMRGB* background,
                 std::uint8_t* out);

}  // namespace vesmarin
