// Every kernel at every depth against the double-precision model, over sizes that reduce,
// enlarge, keep one axis, start or end at one pel, and change the aspect to the extreme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "platform/gbmhelp/gbmscale.h"
#include "platform/gbmhelp/kernels.h"
#include "scale_test_support.h"

namespace scaletest {
namespace {

struct Sizes {
  int sw, sh, dw, dh;
};

constexpr Sizes kSizes[] = {
    {37, 23, 9, 6},        // reduce both axes by odd factors
    {64, 48, 16, 12},      // reduce by exactly 4
    {17, 11, 16, 12},      // nearly the same size
    {5, 4, 23, 17},        // enlarge both axes
    {50, 7, 13, 29},       // reduce one axis and enlarge the other
    {40, 13, 40, 5},       // only the vertical axis changes
    {13, 40, 31, 40},      // only the horizontal axis changes
    {1, 1, 5, 3},          // from one pel
    {7, 5, 1, 1},          // to one pel
    {1, 9, 1, 4},          // one column
    {10000, 1, 1, 10000},  // the extreme change of aspect
    {2, 3000, 3, 1},       // a long window on one axis
};

// Largest difference between the scaler's samples and the model's, rounded. Colour samples
// with alpha are weighted by their alpha: the colour of a nearly transparent pel is nearly
// invisible, and the division that recovers it magnifies any error.
struct Deviation {
  double worst = 0;
  std::string where;
};

Deviation compare(const Image& out, const Samples& ref, const Layout& l) {
  Deviation d;
  const int max = l.maxValue();
  for (int y = 0; y < out.h; ++y) {
    for (int x = 0; x < out.w; ++x) {
      const double alphaWeight =
          l.alpha ? std::clamp(ref.at(x, y, l.channels - 1) / max, 0.0, 1.0) : 1.0;
      for (int c = 0; c < l.channels; ++c) {
        double diff = std::abs(sampleAt(out, l, x, y, c) - rounded(ref.at(x, y, c), max));
        if (l.alpha && c < l.channels - 1) diff *= alphaWeight;
        if (diff > d.worst) {
          d.worst = diff;
          d.where = "pel " + std::to_string(x) + "," + std::to_string(y) + " sample " +
                    std::to_string(c) + " exact " + std::to_string(ref.at(x, y, c)) + " got " +
                    std::to_string(sampleAt(out, l, x, y, c));
        }
      }
    }
  }
  return d;
}

int scaleColour(const Image& src, Image& out, int filter) {
  return filteredScaleColour(src.data.data(), src.w, src.h, out.data.data(), out.w, out.h, src.bpp,
                             filter);
}

int scaleGray(const Image& src, Image& out, int filter) {
  GBMRGB ramp[256];
  for (int i = 0; i < 256; ++i) ramp[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
  return filteredScaleGray(src.data.data(), src.w, src.h, 8, ramp, out.data.data(), out.w, out.h,
                           ramp, filter);
}

class Accuracy : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Accuracy, WithinALevelOfTheExactResult) {
  const int filter = std::get<0>(GetParam());
  const int layoutIndex = std::get<1>(GetParam());
  const Layout& l = layoutIndex < 0 ? kGray8 : kColourLayouts[layoutIndex];
  const double tolerance = l.sampleBytes == 1 ? 1 : 16;
  unsigned seed = 1;
  for (const Sizes& s : kSizes) {
    const Image src = noiseImage(l, s.sw, s.sh, seed++);
    Image out(s.dw, s.dh, l.bpp, 0xCD);
    ASSERT_EQ(layoutIndex < 0 ? scaleGray(src, out, filter) : scaleColour(src, out, filter),
              ScaleOk);
    const Samples ref =
        referenceScale(samplesOf(src, l), s.dw, s.dh, filter, l.alpha ? l.maxValue() : 0);
    const Deviation d = compare(out, ref, l);
    EXPECT_LE(d.worst, tolerance) << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh << ": "
                                  << d.where;
    EXPECT_TRUE(paddingIsZero(out)) << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh;
  }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
  const int layout = std::get<1>(info.param);
  return std::string(gbmhelp::kernelForFilter(std::get<0>(info.param))->name) + "_" +
         (layout < 0 ? kGray8.name : kColourLayouts[layout].name);
}

INSTANTIATE_TEST_SUITE_P(AllKernelsAndDepths, Accuracy,
                         ::testing::Combine(::testing::Range(static_cast<int>(ScaleFilter::Box),
                                                             static_cast<int>(kLastScaleFilter) + 1),
                                            ::testing::Range(-1, 4)),
                         caseName);

}  // namespace
}  // namespace scaletest
