// The same bits on every vector target, on the plain implementation, with any number of worker
// threads and with reductions made in column tiles of any width.

// Highway compiles the lane count below once per target, as the library compiles its passes.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tests/scale/consistency_test.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace scaletest {
namespace HWY_NAMESPACE {

// 32-bit lanes in a vector of the target this copy is compiled for, as Highway counts them.
std::int32_t Lanes32() {
  namespace hn = hwy::HWY_NAMESPACE;
  return static_cast<std::int32_t>(hn::Lanes(hn::ScalableTag<std::int32_t>()));
}

}  // namespace HWY_NAMESPACE
}  // namespace scaletest
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <gtest/gtest.h>

#include <vector>

#include "platform/gbmhelp/gbmscale.h"
#include "platform/gbmhelp/passes.h"
#include "platform/gbmhelp/scale_testing.h"
#include "platform/gbmhelp/workers.h"
#include "scale_test_support.h"

namespace scaletest {
namespace {

using gbmhelp::testing::PassImplementation;

struct Case {
  const Layout* layout;
  int filter;
  int sw, sh, dw, dh;
  bool sparseAlpha = false;  // alpha 0 but for one pel in 16, so that output alpha is often a trace
};

// Sizes wide enough for whole vectors and their row ends, tall enough for several bands, in
// both pass orders (reductions run the vertical pass first, enlargements the horizontal).
std::vector<Case> cases() {
  std::vector<Case> all;
  const Layout* layouts[] = {&kGray8, &kColourLayouts[0], &kColourLayouts[1], &kColourLayouts[2],
                             &kColourLayouts[3]};
  for (const Layout* l : layouts) {
    all.push_back({l, 6, 203, 161, 67, 29});
    all.push_back({l, 2, 121, 100, 300, 250});
    all.push_back({l, 10, 97, 3, 31, 43});
    all.push_back({l, 5, 150, 90, 37, 50});
    if (l->alpha) all.push_back({l, 6, 23, 19, 230, 19, true});
  }
  return all;
}

Image scaled(const Case& c, const Image& src) {
  Image out(c.dw, c.dh, c.layout->bpp);
  GBMRGB ramp[256];
  for (int i = 0; i < 256; ++i) ramp[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
  const int rc = c.layout->channels == 1
                     ? filteredScaleGray(src.data.data(), c.sw, c.sh, 8, ramp, out.data.data(),
                                         c.dw, c.dh, ramp, c.filter)
                     : filteredScaleColour(src.data.data(), c.sw, c.sh, out.data.data(), c.dw, c.dh,
                                           c.layout->bpp, c.filter);
  EXPECT_EQ(rc, ScaleOk);
  return out;
}

class Consistency : public ::testing::Test {
 protected:
  void TearDown() override {
    hwy::SetSupportedTargetsForTest(0);
    gbmhelp::testing::setPassImplementation(PassImplementation::Vector);
    gbmhelp::testing::setScaleWorkers(0);
    gbmhelp::testing::setTileSourcePels(0);
  }
};

// Every target this build has code for and this processor runs. Taken before any is forced: the
// list follows the forcing.
std::vector<std::int64_t> machineTargets() {
  hwy::SetSupportedTargetsForTest(0);
  return hwy::SupportedAndGeneratedTargets();
}

TEST_F(Consistency, EveryTargetAndWorkerCountGivesThePlainResult) {
  const std::vector<std::int64_t> targets = machineTargets();
  ASSERT_FALSE(targets.empty());
  const int processors = gbmhelp::availableProcessors();
  std::vector<int> workerCounts = {1, 2, 3};
  if (processors > 3) workerCounts.push_back(processors);
  // Images this small make one tile unless told otherwise; the narrowest tiles are cut to a
  // window, and 41 pels make tiles of uneven output widths.
  const int tileWidths[] = {0, 1, 41};
  for (const Case& c : cases()) {
    Image src = noiseImage(*c.layout, c.sw, c.sh, 7);
    if (c.sparseAlpha) {
      for (int y = 0; y < c.sh; ++y) {
        for (int x = 0; x < c.sw; ++x) {
          if ((x + 5 * y) % 16 != 0) setSample(src, *c.layout, x, y, 3, 0);
        }
      }
    }
    gbmhelp::testing::setPassImplementation(PassImplementation::Plain);
    gbmhelp::testing::setScaleWorkers(1);
    const Image expected = scaled(c, src);
    gbmhelp::testing::setPassImplementation(PassImplementation::Vector);
    for (std::int64_t target : targets) {
      hwy::SetSupportedTargetsForTest(target);
      for (int workers : workerCounts) {
        for (int tileWidth : tileWidths) {
          gbmhelp::testing::setScaleWorkers(workers);
          gbmhelp::testing::setTileSourcePels(tileWidth);
          EXPECT_EQ(scaled(c, src).data, expected.data)
              << c.layout->name << " filter " << c.filter << " " << c.sw << "x" << c.sh << " to "
              << c.dw << "x" << c.dh << " on " << hwy::TargetName(target) << " with " << workers
              << " workers, tiles of " << tileWidth << " source pels";
        }
      }
    }
  }
}

HWY_EXPORT(Lanes32);

// The forced target is the one that runs: the gray weights are padded to its own vectors' width, as
// Highway dispatches to the same target.
TEST_F(Consistency, ForcingATargetSelectsIt) {
  for (std::int64_t target : machineTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    EXPECT_EQ(gbmhelp::vectorPassKernels().grayPairAlign, HWY_DYNAMIC_DISPATCH(Lanes32)())
        << hwy::TargetName(target);
  }
}

}  // namespace
}  // namespace scaletest
#endif  // HWY_ONCE
