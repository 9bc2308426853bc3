#include "platform/gbm/pels/sample_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/gbm/pels/gray.h"
#include "platform/gbm/pels/rows.h"

namespace gbm {

namespace {

// Samples are copied in and out through memcpy: the codecs' buffers promise no alignment.
template <typename Sample>
Sample load(const std::uint8_t* p, std::int64_t i) {
  Sample v;
  std::memcpy(&v, p + i * static_cast<std::int64_t>(sizeof(Sample)), sizeof v);
  return v;
}
template <typename Sample>
void store(std::uint8_t* p, std::int64_t i, Sample v) {
  std::memcpy(p + i * static_cast<std::int64_t>(sizeof(Sample)), &v, sizeof v);
}

// A sample of `bits` significant bits at full 16-bit scale, rounded; values beyond the range
// count as its top.
std::uint16_t widenTo16(std::uint32_t v, int bits) {
  if (bits >= 16) return static_cast<std::uint16_t>(v);
  const std::uint32_t max = (1u << bits) - 1;
  return static_cast<std::uint16_t>((std::min(v, max) * 65535u + max / 2) / max);
}

// A 16-bit sample narrowed to `bits` significant bits, rounded.
std::uint16_t narrowFrom16(std::uint32_t v, int bits) {
  if (bits >= 16) return static_cast<std::uint16_t>(v);
  const std::uint32_t max = (1u << bits) - 1;
  return static_cast<std::uint16_t>((v * max + 32767u) / 65535u);
}

// Decoded pels of `channels` samples (gray or R, G, B, then alpha when the count is even) into
// pels of `outChannels` samples: 1 keeps the gray level, 3 or 4 are B, G, R (and alpha).
template <typename Sample, typename Scale>
void storePels(const std::uint8_t* src, int channels, std::uint8_t* dst, std::int64_t w,
               int outChannels, Scale scale) {
  const bool gray = channels <= 2;
  for (std::int64_t x = 0; x < w; ++x) {
    const std::int64_t in = x * channels, out = x * outChannels;
    if (outChannels == 1) {
      store<Sample>(dst, out, scale(load<Sample>(src, in)));
      continue;
    }
    store<Sample>(dst, out, scale(load<Sample>(src, in + (gray ? 0 : 2))));
    store<Sample>(dst, out + 1, scale(load<Sample>(src, in + (gray ? 0 : 1))));
    store<Sample>(dst, out + 2, scale(load<Sample>(src, in)));
    if (outChannels == 4) store<Sample>(dst, out + 3, scale(load<Sample>(src, in + channels - 1)));
  }
}

// Pels of `inChannels` samples (B, G, R and maybe alpha) into the encoder's gray or R, G, B,
// followed by alpha when the layout has it.
template <typename Sample, typename Scale>
void encoderPels(const std::uint8_t* src, int inChannels, const EncoderLayout& layout,
                 std::uint8_t* dst, std::int64_t w, Scale scale) {
  const int outChannels = layout.channels();
  for (std::int64_t x = 0; x < w; ++x) {
    const std::int64_t in = x * inChannels;
    std::int64_t out = x * outChannels;
    if (layout.gray) {
      store<Sample>(dst, out++, scale(load<Sample>(src, in + 1)));
    } else {
      for (int c = 2; c >= 0; --c) store<Sample>(dst, out++, scale(load<Sample>(src, in + c)));
    }
    if (layout.alpha) store<Sample>(dst, out, scale(load<Sample>(src, in + 3)));
  }
}

void lookUpPalette(const std::uint8_t* indices, const GBMRGB* palette, bool gray,
                   std::uint8_t* dst, std::int64_t w) {
  for (std::int64_t x = 0; x < w; ++x) {
    const GBMRGB& c = palette[indices[x]];
    if (gray) {
      dst[x] = c.g;
    } else {
      dst[3 * x] = c.r;
      dst[3 * x + 1] = c.g;
      dst[3 * x + 2] = c.b;
    }
  }
}

}  // namespace

void storeDecodedPels(const void* src, int channels, int bits, std::uint8_t* dst, std::int64_t w,
                      int bpp) {
  const auto* in = static_cast<const std::uint8_t*>(src);
  if (bpp >= 48) {
    storePels<std::uint16_t>(in, channels, dst, w, bpp / 16,
                             [bits](std::uint16_t v) { return widenTo16(v, bits); });
  } else {
    storePels<std::uint8_t>(in, channels, dst, w, bpp == 8 ? 1 : bpp / 8,
                            [](std::uint8_t v) { return v; });
  }
}

EncoderLayout encoderLayoutFor(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
                               int deepBits) {
  EncoderLayout layout;
  layout.alpha = gbm.bpp == 32 || gbm.bpp == 64;
  layout.bits = gbm.bpp >= 48 ? deepBits : 8;
  layout.gray = gbm.bpp == 8 ? isGrayWhereUsed(palette, usedEntries(gbm, data))
                             : gbm.bpp != 24 && isGrayImage(gbm, data);
  return layout;
}

void encoderRow(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
                const EncoderLayout& layout, std::int32_t y, std::uint8_t* out) {
  const std::uint8_t* row = rowAt(data, gbmRowStride(gbm.w, gbm.bpp), gbm.h - 1 - y);
  if (gbm.bpp == 8) {
    lookUpPalette(row, palette, layout.gray, out, gbm.w);
  } else if (gbm.bpp >= 48) {
    encoderPels<std::uint16_t>(row, gbm.bpp / 16, layout, out, gbm.w,
                               [&](std::uint16_t v) { return narrowFrom16(v, layout.bits); });
  } else {
    encoderPels<std::uint8_t>(row, gbm.bpp / 8, layout, out, gbm.w,
                              [](std::uint8_t v) { return v; });
  }
}

}  // namespace gbm
