// Images, layouts and comparisons shared by the scaler tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gbm/gbm.h"
#include "reference.h"

namespace scaletest {

inline std::size_t strideOf(int w, int bpp) {
  return gbmRowStride(w, bpp);
}

// A buffer in the scalers' pixel layout.
struct Image {
  int w = 0;
  int h = 0;
  int bpp = 0;
  std::vector<std::uint8_t> data;
  Image() = default;
  // `data` is sized from the parameters and covers the padding of every row, so `fill` marks the
  // padding as well as the pels.
  Image(int w_, int h_, int bpp_, std::uint8_t fill = 0)
      : w(w_), h(h_), bpp(bpp_), data(strideOf(w_, bpp_) * h_, fill) {}
  std::size_t stride() const { return strideOf(w, bpp); }
  std::uint8_t* row(int y) { return data.data() + y * stride(); }
  const std::uint8_t* row(int y) const { return data.data() + y * stride(); }
};

// The true-colour and gray layouts of the filtered scalers.
struct Layout {
  // Describes how samples lie within a pel; where `alpha` is set, it is the last channel.
  const char* name;
  int bpp;
  int channels;
  int sampleBytes;
  bool alpha;
  int maxValue() const { return sampleBytes == 1 ? 255 : 65535; }
};

inline const Layout kGray8{"gray8", 8, 1, 1, false};
inline const Layout kColourLayouts[] = {
    {"bgr24", 24, 3, 1, false},
    {"bgra32", 32, 4, 1, true},
    {"bgr48", 48, 3, 2, false},
    {"bgra64", 64, 4, 2, true},
};

inline int sampleAt(const Image& im, const Layout& l, int x, int y, int c) {
  // The sample's byte offset in the row: in bgra64, x = 2 and c = 1 give (2 * 4 + 1) * 2 = 18.
  const std::uint8_t* p =
      im.row(y) + (static_cast<std::size_t>(x) * l.channels + c) * l.sampleBytes;
  if (l.sampleBytes == 1) return *p;
  std::uint16_t v;
  // Copied because the byte buffer holds no uint16_t objects to read through a pointer. The value
  // is in the machine's own byte order, as setSample writes it.
  std::memcpy(&v, p, 2);
  return v;
}

// The value must already lie in 0 to l.maxValue(), as the casts would silently drop higher bits.
inline void setSample(Image& im, const Layout& l, int x, int y, int c, int value) {
  std::uint8_t* p = im.row(y) + (static_cast<std::size_t>(x) * l.channels + c) * l.sampleBytes;
  if (l.sampleBytes == 1) {
    *p = static_cast<std::uint8_t>(value);
  } else {
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(p, &v, 2);
  }
}

// Noise over the whole sample range: the harshest input for ringing kernels and for rounding.
// An image of any depth whose every byte, padding included, is random.
inline Image randomImage(int w, int h, int bpp, unsigned seed) {
  Image im(w, h, bpp);
  std::mt19937 rng(seed);
  for (auto& b : im.data) b = static_cast<std::uint8_t>(rng());
  return im;
}

// Noise over the whole sample range: the harshest input for ringing kernels and for rounding.
inline Image noiseImage(const Layout& l, int w, int h, unsigned seed) {
  Image im(w, h, l.bpp);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> sample(0, l.maxValue());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Samples are drawn in a fixed order from a seeded generator, so a failing image can be made
      // again from its seed and size.
      for (int c = 0; c < l.channels; ++c) setSample(im, l, x, y, c, sample(rng));
    }
  }
  return im;
}

// Drops the padding and widens the samples without scaling them, so results stay in the units of
// the image.
inline Samples samplesOf(const Image& im, const Layout& l) {
  Samples s{im.w, im.h, l.channels,
            std::vector<double>(static_cast<std::size_t>(im.w) * im.h * l.channels)};
  for (int y = 0; y < im.h; ++y) {
    for (int x = 0; x < im.w; ++x) {
      for (int c = 0; c < l.channels; ++c) s.at(x, y, c) = sampleAt(im, l, x, y, c);
    }
  }
  return s;
}

// Halves round up and the result is clamped to 0..max: with max 255, 254.5 gives 255, 300 gives
// 255 and -3.2 gives 0.
inline int rounded(double v, int max) {
  const double r = std::floor(v + 0.5);
  return r < 0 ? 0 : r > max ? max : static_cast<int>(r);
}

inline bool paddingIsZero(const Image& im) {
  const std::size_t used = (static_cast<std::size_t>(im.w) * im.bpp + 7) / 8;
  // Pels fill a byte from its high bits, so the spare ones are the lowest. 13 pels at 1 bpp use 2
  // bytes and leave 3 bits, mask 7.
  const int spareBits = static_cast<int>(used * 8 - static_cast<std::size_t>(im.w) * im.bpp);
  for (int y = 0; y < im.h; ++y) {
    const std::uint8_t* r = im.row(y);
    if (spareBits > 0 && (r[used - 1] & ((1 << spareBits) - 1)) != 0) return false;
    // The whole bytes from the last used one up to the stride must be zero too.
    for (std::size_t i = used; i < im.stride(); ++i) {
      if (r[i] != 0) return false;
    }
  }
  return true;
}

}  // namespace scaletest
