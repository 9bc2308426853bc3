#include "resize/finish.h"

#include <cstring>

namespace vesmarin {

namespace {

void copyPackedPels(const std::uint8_t* in, std::int64_t first, std::int64_t count, int bpp,
                    std::uint8_t* out) {
  const int perByte = 8 / bpp;
  for (std::int64_t x = 0; x < count; ++x) {
    const std::uint8_t index = gbmPackedIndex(in, first + x, bpp);
    const int shift = 8 - bpp * static_cast<int>(x % perByte + 1);
    out[x / perByte] = static_cast<std::uint8_t>(out[x / perByte] | index << shift);
  }
}

// The pels of one row, each composited onto `background` when it is given (else its alpha, if
// any, kept), and narrowed from the In samples (kInMax opaque) to the Out samples.
template <typename In, std::uint32_t kInMax, typename Out>
void finishPels(const In* in, std::int64_t count, bool alpha, const GBMRGB* background, Out* out) {
  const std::uint64_t scale = kInMax / 255;  // 1 for 8-bit samples, 257 for 16-bit ones
  const std::uint64_t colour[3] = {background ? background->b * scale : 0,
                                   background ? background->g * scale : 0,
                                   background ? background->r * scale : 0};
  const auto narrow = [](std::uint64_t v) {
    if constexpr (sizeof(Out) == sizeof(In)) return static_cast<Out>(v);
    else return static_cast<Out>((v * 255 + kInMax / 2) / kInMax);
  };
  const int inStep = alpha ? 4 : 3;
  const bool keepsAlpha = alpha && background == nullptr;
  for (std::int64_t x = 0; x < count; ++x, in += inStep, out += keepsAlpha ? 4 : 3) {
    const std::uint64_t a = alpha ? in[3] : kInMax;
    for (int c = 0; c < 3; ++c) {
      const std::uint64_t v =
          background ? (in[c] * a + colour[c] * (kInMax - a) + kInMax / 2) / kInMax : in[c];
      out[c] = narrow(v);
    }
    if (keepsAlpha) out[3] = narrow(in[3]);
  }
}

void finishRow(const std::uint8_t* in, std::int64_t count, int bpp, const Finishing& finishing,
               std::uint8_t* out) {
  const bool alpha = bpp == 32 || bpp == 64;
  const GBMRGB* background = alpha ? finishing.background : nullptr;
  if (bpp <= 32) {
    finishPels<std::uint8_t, 255>(in, count, alpha, background, out);
    return;
  }
  const auto* samples = reinterpret_cast<const std::uint16_t*>(in);
  if (finishing.eightBits) {
    finishPels<std::uint16_t, 65535>(samples, count, alpha, background, out);
  } else {
    finishPels<std::uint16_t, 65535>(samples, count, alpha, background,
                                     reinterpret_cast<std::uint16_t*>(out));
  }
}

}  // namespace

int finishedDepth(int bpp, const Finishing& finishing) {
  if (bpp < 24) return bpp;
  const bool alpha = (bpp == 32 || bpp == 64) && finishing.background == nullptr;
  const bool wide = bpp >= 48 && !finishing.eightBits;
  return (alpha ? 32 : 24) * (wide ? 2 : 1);
}

void finishImage(const PelImage& image, const Window& window, const Finishing& finishing,
                 std::uint8_t* out) {
  const int outBpp = finishedDepth(image.bpp, finishing);
  const std::uint64_t outStride = gbmRowStride(window.width, outBpp);
  for (std::int64_t top = 0; top < window.height; ++top) {
    const std::uint8_t* in = image.rowFromTop(window.top + top);
    std::uint8_t* row = out + static_cast<std::uint64_t>(window.height - 1 - top) * outStride;
    std::memset(row, 0, outStride);
    if (outBpp != image.bpp) {
      finishRow(in + window.left * image.bpp / 8, window.width, image.bpp, finishing, row);
    } else if (image.bpp >= 8) {
      std::memcpy(row, in + window.left * image.bpp / 8,
                  static_cast<std::size_t>(window.width * image.bpp / 8));
    } else {
      copyPackedPels(in, window.left, window.width, image.bpp, row);
    }
  }
}

bool narrowToGrayPalette(std::uint8_t* data, std::int64_t width, std::int64_t height,
                         GBMRGB* palette) {
  const std::uint64_t inStride = gbmRowStride(width, 24);
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* pel = data + static_cast<std::uint64_t>(y) * inStride;
    for (std::int64_t x = 0; x < width; ++x, pel += 3) {
      if (pel[0] != pel[1] || pel[1] != pel[2]) return false;
    }
  }
  // Each 8 bpp row starts at or before its 24 bpp one, so going forward never overwrites a pel
  // before it is read.
  const std::uint64_t outStride = gbmRowStride(width, 8);
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* in = data + static_cast<std::uint64_t>(y) * inStride;
    std::uint8_t* out = data + static_cast<std::uint64_t>(y) * outStride;
    std::int64_t x = 0;
    for (; x < width; ++x) out[x] = in[3 * x];
    for (; static_cast<std::uint64_t>(x) < outStride; ++x) out[x] = 0;
  }
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    palette[i] = {level, level, level};
  }
  return true;
}

}  // namespace vesmarin
