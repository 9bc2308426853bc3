// A palette for a true-colour frame, for writers of palette formats that are given more colours
// than they hold (the frames of an animated GIF). Median cut over a histogram of 5 bits per
// component, each colour the mean of the pels it stands for; no dithering, so that the same
// colours give the same indices from one frame to the next and an animation does not shimmer.
// Internal to platform/gbm.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gbm/gbm.h"

namespace gbm {

struct QuantisedFrame {
  std::vector<GBMRGB> palette;         // at most 256 entries
  std::int32_t transparentIndex = -1;  // the entry of the transparent pels, -1 for none
  std::vector<std::uint8_t> indices;   // w by h, rows in the order of the pels given
};

// The frame's 32 bpp pels (rows of gbmRowStride(w, 32) bytes): pels with alpha below 128 are
// transparent and share one entry, the last; the others get at most 256 entries, or 255 beside
// the transparent one.
QuantisedFrame quantiseFrame(const std::uint8_t* data, std::int32_t w, std::int32_t h);

}  // namespace gbm
