// The images of a HEIF or AVIF file judged before anything is decoded. libheif 1.15 allocates a
// grid or overlay image at the size its own description states, without holding it against the
// size the file gives the image ('ispe'); both libheif and libavif fill a canvas that its tiles
// leave uncovered, or that repeats one small tile, at the canvas's full size; and libavif 0.11
// stretches a coded picture smaller than its image's stated size to that size: memory for pels the
// file does not hold. Internal to platform/gbm.
#pragma once

#include <cstdint>
#include <span>

namespace gbm {

struct Canvas {
  std::uint64_t w = 0;
  std::uint64_t h = 0;
};

// The largest width and the largest height that any grid ('grid') or overlay ('iovl') item of
// the file declares; 0 by 0 when there is none. Boxes that cannot be followed end the search
// (libheif then refuses the file itself).
Canvas largestDerivedCanvas(std::span<const std::uint8_t> file);

// Why an image of the file is not built from what the file holds, in words; null when every one
// is. A grid must name rows x columns distinct tiles of one stated size that reach the right and
// bottom edges of its canvas; an overlay's images, placed at their offsets, must cover its canvas;
// an AV1 image's stream must code pictures of at least its stated size. What cannot be followed
// is left to the libraries, which refuse it themselves.
const char* unsoundImage(std::span<const std::uint8_t> file);

}  // namespace gbm
