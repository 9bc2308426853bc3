// The last pixel stage of the resize function: the window that `cover` keeps is cut out of the
// scaled image, its alpha composited onto a background, and its 16-bit samples made 8-bit.
#pragma once

#include <cstdint>

#include "resize/pels.h"

namespace vesmarin {

// What the last stage makes of the pels besides the cut.
struct Finishing {
  const GBMRGB* background = nullptr;  // composite alpha onto this colour; null keeps alpha
  bool eightBits = false;              // 16-bit samples to 8 bits, rounded
};

// The depth of an image of `bpp` after `finishing`: a background drops alpha (32 gives 24, 64
// gives 48), eight bits halve 16-bit samples (48 gives 24, 64 gives 32), both together make 64
// into 24. Palette images and 24 bpp keep their depth.
int finishedDepth(int bpp, const Finishing& finishing);

// The window of the final size to keep, in pels from the scaled image's left and top edges.
struct Window {
  std::int64_t left;
  std::int64_t top;
  std::int64_t width;
  std::int64_t height;
};

// Writes `window` of `image` into `out` (the gbm layout at the window's size, padding set to 0),
// at depth finishedDepth(image.bpp, finishing). Compositing is "over", in the samples' own width:
// colour x alpha + background x (1 - alpha), rounded; 16-bit samples then become round(v / 257).
void finishImage(const PelImage& image, const Window& window, const Finishing& finishing,
                 std::uint8_t* out);

// A 24 bpp image whose pels are all gray becomes 8 bpp in place (the same buffer, rows closer
// together) with the gray ramp as `palette`; true then. Anything else is left alone: false.
bool narrowToGrayPalette(std::uint8_t* data, std::int64_t width, std::int64_t height,
                         GBMRGB* palette);

}  // namespace vesmarin
