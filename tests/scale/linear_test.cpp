// Resampling in linear light: fine detail keeps its brightness, levels survive the trip through
// linear light, alpha still weighs the colour, and 16-bit samples stay 16-bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/gbmhelp/gbmscale.h"
#include "scale_test_support.h"

namespace scaletest {
namespace {

constexpr auto kLanczos = static_cast<std::int32_t>(ScaleFilter::Lanczos);

const GBMRGB* grayRamp() {
  static const auto ramp = [] {
    std::array<GBMRGB, 256> entries;
    for (int i = 0; i < 256; ++i) entries[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    return entries;
  }();
  return ramp.data();
}

// Columns alternately black and white (opaque where there is alpha).
Image lines(const Layout& l, int w, int h) {
  Image im(w, h, l.bpp);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < l.channels; ++c) {
        const bool opaque = l.alpha && c == 3;
        setSample(im, l, x, y, c, opaque || x % 2 ? l.maxValue() : 0);
      }
    }
  }
  return im;
}

int scale(bool linear, const Image& src, const Layout& l, Image& out) {
  if (l.bpp == 8) {
    GBMRGB palette[256];
    return (linear ? linearScaleGray : filteredScaleGray)(src.data.data(), src.w, src.h, 8,
                                                          grayRamp(), out.data.data(), out.w, out.h,
                                                          palette, kLanczos);
  }
  return (linear ? linearScaleColour : filteredScaleColour)(
      src.data.data(), src.w, src.h, out.data.data(), out.w, out.h, l.bpp, kLanczos);
}

std::vector<Layout> everyLayout() {
  std::vector<Layout> layouts{kGray8};
  layouts.insert(layouts.end(), std::begin(kColourLayouts), std::end(kColourLayouts));
  return layouts;
}

TEST(Linear, HalvedLinesKeepTheirBrightness) {
  for (const Layout& l : everyLayout()) {
    SCOPED_TRACE(l.name);
    const Image src = lines(l, 32, 8);
    Image plain(16, 4, l.bpp), linear(16, 4, l.bpp);
    ASSERT_EQ(scale(false, src, l, plain), ScaleOk);
    ASSERT_EQ(scale(true, src, l, linear), ScaleOk);
    EXPECT_TRUE(paddingIsZero(linear));
    // Level 188 of 255 is the sRGB encoding of half the light of white.
    const int expected = l.sampleBytes == 1 ? 188 : 48195;
    const int tolerance = l.sampleBytes == 1 ? 1 : 257;
    for (int x = 3; x < 13; ++x) {
      for (int c = 0; c < (l.alpha ? 3 : l.channels); ++c) {
        EXPECT_NEAR(sampleAt(linear, l, x, 1, c), expected, tolerance) << x;
        EXPECT_NEAR(sampleAt(plain, l, x, 1, c), l.maxValue() / 2, tolerance) << x;
      }
      if (l.alpha) {
        EXPECT_EQ(sampleAt(linear, l, x, 1, 3), l.maxValue());
      }
    }
  }
}

// A row of every level, scaled on the other axis only: an unchanged axis is copied, so every
// level comes back from linear light as it was (16-bit shadows within the 16-bit linear step).
TEST(Linear, LevelsSurviveTheRoundTrip) {
  for (const Layout& l : everyLayout()) {
    SCOPED_TRACE(l.name);
    const int levels = l.sampleBytes == 1 ? 256 : 4096;
    const int step = l.sampleBytes == 1 ? 1 : 16;
    Image src(levels, 2, l.bpp);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < levels; ++x) {
        for (int c = 0; c < l.channels; ++c) setSample(src, l, x, y, c, x * step);
      }
    }
    Image out(levels, 5, l.bpp);
    ASSERT_EQ(scale(true, src, l, out), ScaleOk);
    const int tolerance = l.sampleBytes == 1 ? 0 : 7;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < levels; ++x) {
        for (int c = 0; c < l.channels; ++c) {
          ASSERT_NEAR(sampleAt(out, l, x, y, c), x * step, tolerance) << x << "," << y << "," << c;
        }
      }
    }
  }
}

// Opaque white and transparent black columns: the white keeps its level, alpha halves.
TEST(Linear, AlphaStillWeighsTheColour) {
  for (const Layout& l : {kColourLayouts[1], kColourLayouts[3]}) {
    SCOPED_TRACE(l.name);
    Image src(32, 4, l.bpp);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 32; x += 2) {
        for (int c = 0; c < 4; ++c) setSample(src, l, x, y, c, l.maxValue());
      }
    }
    Image out(16, 2, l.bpp);
    ASSERT_EQ(scale(true, src, l, out), ScaleOk);
    for (int x = 3; x < 13; ++x) {
      EXPECT_EQ(sampleAt(out, l, x, 0, 1), l.maxValue()) << x;
      EXPECT_NEAR(sampleAt(out, l, x, 0, 3), l.maxValue() / 2, l.sampleBytes == 1 ? 1 : 257) << x;
    }
  }
}

TEST(Linear, RefusesWhatThePlainScalersRefuse) {
  Image src(4, 4, 24), out(2, 2, 24);
  EXPECT_EQ(linearScaleColour(src.data.data(), 4, 4, out.data.data(), 2, 2, 8, kLanczos),
            ScaleBadDepth);
  EXPECT_EQ(linearScaleColour(src.data.data(), 4, 4, out.data.data(), 2, 2, 24, 99),
            ScaleBadFilter);
  EXPECT_EQ(linearScaleColour(nullptr, 4, 4, out.data.data(), 2, 2, 24, kLanczos),
            ScaleBadArgument);
  GBMRGB coloured[256];
  std::copy(grayRamp(), grayRamp() + 256, coloured);
  coloured[7].r = 0;
  GBMRGB palette[256];
  EXPECT_EQ(
      linearScaleGray(src.data.data(), 4, 4, 8, coloured, out.data.data(), 2, 2, palette, kLanczos),
      ScaleNotGray);
}

}  // namespace
}  // namespace scaletest
