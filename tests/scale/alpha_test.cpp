// Alpha-weighted filtering: hidden colour stays hidden, and an image whose alpha is unused (all
// 0) keeps its colours.
#include <gtest/gtest.h>

#include <utility>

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
    for (const ScaleFilter kernel : {ScaleFilter::Triangle, ScaleFilter::Lanczos,
                                     ScaleFilter::CatmullRom, ScaleFilter::Kaiser}) {
      const auto filter = static_cast<std::int32_t>(kernel);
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

// One opaque white pel among transparent pels of another colour, enlarged with a ringing kernel
// so far that the kernel's last lobe leaves some output pels a trace of alpha that rounds to 0:
// visible output is white; invisible output is black where the white pel reaches it and keeps
// the transparent pels' colour where it does not.
TEST(Alpha, InvisibleOutputIsBlackOrKeepsTheTransparentColour) {
  for (const auto& [bpp, width] : {std::pair{32, 90}, std::pair{64, 900}}) {
    const Layout& l = layoutOf(bpp);
    const int max = l.maxValue();
    const int hidden = max / 2;
    Image src(9, 1, bpp);
    for (int x = 0; x < 9; ++x) {
      for (int c = 0; c < 4; ++c) setSample(src, l, x, 0, c, x == 4 ? max : c == 2 ? hidden : 0);
    }
    Image out(width, 1, bpp);
    ASSERT_EQ(filteredScaleColour(src.data.data(), 9, 1, out.data.data(), width, 1, bpp, 6),
              ScaleOk);
    int black = 0;
    int kept = 0;
    for (int x = 0; x < width; ++x) {
      const int b = sampleAt(out, l, x, 0, 0), g = sampleAt(out, l, x, 0, 1),
                r = sampleAt(out, l, x, 0, 2);
      if (sampleAt(out, l, x, 0, 3) > 0) {
        EXPECT_TRUE(b == max && g == max && r == max) << bpp << " bpp pel " << x;
      } else if (b == 0 && g == 0 && r == 0) {
        ++black;
      } else {
        EXPECT_TRUE(b == 0 && g == 0 && r == hidden) << bpp << " bpp pel " << x;
        ++kept;
      }
    }
    EXPECT_GT(black, 0) << bpp << " bpp";
    EXPECT_GT(kept, 0) << bpp << " bpp";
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
