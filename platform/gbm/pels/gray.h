// The gray test that lets a writer store an image of 32, 48 or 64 bpp as gray, and the gray rows it
// then stores. Internal to platform/gbm.
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"

namespace gbm {

// True when every pel of an image of 32, 48 or 64 bpp has equal blue, green and red components, so
// that the image can be stored as gray (with its alpha) without loss.
bool isGrayImage(const GBM& gbm, const std::uint8_t* data);

// Turns a row of `w` pels of 32, 48 or 64 bpp into gray samples of the same width: each pel's
// green sample, followed by its alpha for 32 and 64 bpp.
void grayRowOf(const std::uint8_t* src, std::uint8_t* dst, std::int32_t w, int bpp);

}  // namespace gbm
