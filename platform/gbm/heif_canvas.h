// The canvases that the derived images of a HEIF file declare. libheif 1.15 allocates a grid or
// overlay image at the size its own description states, without holding it against the size
// the file gives the image ('ispe'): the reader compares the two before decoding. Internal to
// platform/gbm.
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

}  // namespace gbm
