// The derived images (grids of tiles, overlays) of a HEIF or AVIF file, judged before anything is
// decoded. libheif 1.15 allocates a grid or overlay image at the size its own description states,
// without holding it against the size the file gives the image ('ispe'), and both libheif and
// libavif fill a canvas that its tiles leave uncovered, or that repeats one small tile, at the
// canvas's full size: memory for pels the file does not hold. Internal to platform/gbm.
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

// Why a grid or overlay of the file is not built from the images it holds, in words; null when
// every one is (or the file has none). A grid must name rows x columns distinct tiles of one stated
// size that reach the right and bottom edges of its canvas; an overlay's images, placed at their
// offsets, must cover its canvas.
const char* unsoundDerivedImage(std::span<const std::uint8_t> file);

}  // namespace gbm
