// Alpha-weighted filtering: hidden colour stays hidden, and an image whose alpha is unused (all
// 0) keeps its colours.
#include <gtest/gtest.h>

#include "platform/gbmhelp/gbmscale.h"
#include "scale_test_support.h"

namespace scaletest {
namespace {

const Layout& layoutOf(int bpp) { return bpp == 32 ? kColourLayouts[1] : kColourLayouts[3]; }

// Opaque blue on the left, fully transparent red on the right.
Image halfTransparent(const Layout& l, int w, int h) {
  Image im(w, h, l.bpp);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool visible = x < w / 2;
      setSample(im, l, x, y, 0, visible ? l.maxValue() : 0);
      setSample(im, l, x, y, 2, visible ? 0 : l.maxValue());
      setSample(im, l, x, y, 3, visible ? l.maxValue() : 0);
    }
  }
  return im;
}

TEST(Alpha, TransparentColourNeverShows) {
  for (int bpp : {32, 64}) {
    const Layout& l = layoutOf(bpp);
    const Image src = halfTransparent(l, 8, 3);
    for (int filter : {2, 6, 8, 11}) {
      for (int dw : {3, 5, 16, 41}) {
        Image out(dw, 4, bpp);
        ASSERT_EQ(filteredScaleColour(src.data.data(), 8, 3, out.data.data(), dw, 4, bpp, filter),
                  ScaleOk);
        for (int y = 0; y < 4; ++y) {
          for (int x = 0; x < dw; ++x) {
            if (sampleAt(out, l, x, y, 3) == 0) continue;
            EXPECT_EQ(sampleAt(out, l, x, y, 2), 0)
                << bpp << " bpp filter " << filter << " width " << dw << " pel " << x;
            EXPECT_EQ(sampleAt(out, l, x, y, 0), l.maxValue())
                << bpp << " bpp filter " << filter << " width " << dw << " pel " << x;
          }
        }
      }
    }
  }
}

TEST(Alpha, UnusedAlphaKeepsTheColours) {
  for (int bpp : {32, 64}) {
    const Layout& l = layoutOf(bpp);
    Image src = noiseImage(l, 23, 19, 5);
    for (int y = 0; y < 19; ++y) {
      for (int x = 0; x < 23; ++x) setSample(src, l, x, y, 3, 0);
    }
    Image out(9, 31, bpp);
    ASSERT_EQ(filteredScaleColour(src.data.data(), 23, 19, out.data.data(), 9, 31, bpp, 6),
              ScaleOk);
    const Samples ref = referenceScale(samplesOf(src, l), 9, 31, 6, 0);  // colour without alpha
    for (int y = 0; y < 31; ++y) {
      for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(sampleAt(out, l, x, y, 3), 0);
        for (int c = 0; c < 3; ++c) {
          EXPECT_LE(std::abs(sampleAt(out, l, x, y, c) - rounded(ref.at(x, y, c), l.maxValue())),
                    l.sampleBytes == 1 ? 1 : 16)
              << bpp << " bpp pel " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace scaletest
