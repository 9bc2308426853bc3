// Rows of interleaved samples, top row first, as the decoders and encoders of HEIF/AVIF and JPEG XL
// take and give them: gray or R, G, B, optionally followed by alpha, of 8 bits, or of up to 16 bits
// in 16-bit host-order words. Internal to platform/gbm.
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"

namespace gbm {

// ---- Decoded rows into the layout of gbm.h -------------------------------------------------------

// Stores `w` decoded pels into `dst`, the place of the first of them in a row of `bpp` bits per
// pel. `channels` is 1 (gray, into 8 bpp as gray levels, or 48), 2 (gray and alpha, into 32 or 64),
// 3 (R, G, B, into 24 or 48) or 4 (with alpha, into 32 or 64). For 48 and 64 bpp the samples have
// `bits` significant bits (9 to 16) and are widened to 16, rounded.
void storeDecodedPels(const void* src, int channels, int bits, std::uint8_t* dst, std::int64_t w,
                      int bpp);

// ---- The layout of gbm.h into rows for an encoder -------------------------------------------------

// How an image reaches an encoder: gray when its pels are all gray (8 bpp with a palette gray where
// used, or 32, 48, 64 bpp with equal components), else colour; alpha for 32 and 64 bpp; 8-bit
// samples for up to 32 bpp, `bits` of 9 to 16 for 48 and 64.
struct EncoderLayout {
  bool gray = false;
  bool alpha = false;
  int bits = 8;
  int channels() const { return (gray ? 1 : 3) + (alpha ? 1 : 0); }
  int bytesPerSample() const { return bits > 8 ? 2 : 1; }
};

// The layout for an image of 8, 24, 32, 48 or 64 bpp, deep samples narrowed to `deepBits`.
EncoderLayout encoderLayoutFor(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
                               int deepBits);

// Fills `out` with row `y` (0 the top row) of the image in `layout`: w * channels samples.
void encoderRow(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
                const EncoderLayout& layout, std::int32_t y, std::uint8_t* out);

}  // namespace gbm
