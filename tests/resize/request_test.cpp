// The request rules of tiloReSize: filter-name matching, dimensions and the final size.
#include <gtest/gtest.h>

#include <optional>

#include "resize/filters.h"
#include "resize/request.h"

namespace vesmarin {
namespace {

// Each case names the kernel its option text selects; Nearest stands for no filter (row 0).
TEST(FilterNames, MatchByPrefixEitherWayWithExactCase) {
  // An empty optional marks the texts that select no filter. Such a case is checked against row 0
  // itself, while the others compare the kernel id of the row found, so apart from row 0 the order
  // of the table is not fixed by index here.
  constexpr std::optional<ScaleFilter> Nearest;
  const struct {
    const char* options;
    std::optional<ScaleFilter> kernel;
  } cases[] = {
      {"b", ScaleFilter::Triangle},
      {"be", ScaleFilter::Bell},
      {"bs", ScaleFilter::BSpline},
      {"bilinear", ScaleFilter::Triangle},
      {"Bilinear", Nearest},
      {"LANCZOS ASPECT", Nearest},
      {"lanczos aspect", ScaleFilter::Lanczos},
      {"aspect lanczos", Nearest},
      {"lanczos3", ScaleFilter::Lanczos},
      {"", Nearest},
      {"nearestneighbor", Nearest},
      {"kaiser", ScaleFilter::Kaiser},
      {"q", ScaleFilter::Quadratic},
      {"catmullrom", ScaleFilter::CatmullRom},
      {"gaussianblur", ScaleFilter::Gaussian},
      {"x", Nearest},
  };
  for (const auto& c : cases) {
    var options(c.options);
    const int index = getFilterIndex(options, filterNameTable, filterNameCount);
    if (c.kernel) {
      EXPECT_EQ(filterNameTable[index].id, *c.kernel) << c.options;
    } else {
      EXPECT_EQ(index, 0) << c.options;
    }
  }
}

TEST(Dimensions, ReadAsLeadingDecimalIntegers) {
  EXPECT_EQ(readDimension("120"), 120);
  EXPECT_EQ(readDimension("  42px"), 42);
  EXPECT_EQ(readDimension("+7"), 7);
  EXPECT_EQ(readDimension("-5"), -5);
  EXPECT_EQ(readDimension("abc"), 0);
  EXPECT_EQ(readDimension(""), 0);
  // Values too large for an int stop at 2^31 - 1 on either side of zero, so the lowest result is
  // -2147483647 and not the smallest int.
  EXPECT_EQ(readDimension("99999999999999999999"), 2147483647);
  EXPECT_EQ(readDimension("-99999999999999999999"), -2147483647);
}

TEST(FinalSize, FollowsTheRulesOnA640x480Source) {
  const struct {
    int w, h;
    bool aspect;
    // With aspect the result fits inside the requested box. For 200 by 100 the box is wider than
    // 4:3, so the height stays and the width is 100 * 640 / 480 = 133, fraction dropped. The
    // largest width multiplied by 480 exceeds 32 bits, so that row also needs 64-bit arithmetic.
    std::int64_t finalW, finalH;
  } cases[] = {
      {100, -1, true, 100, 75},   // one dimension implies aspect
      {-1, 75, true, 100, 75},
      {100, 100, false, 100, 100},
      {100, 100, true, 100, 75},
      {200, 100, true, 133, 100},
      {-1, -1, false, 640, 480},
      {-1, -1, true, -1, 0},
      {64, 48, true, 64, 48},      // equal ratios keep w
      {2147483647, -1, true, 2147483647, 1610612735},
  };
  for (const auto& c : cases) {
    ResizeRequest request;
    request.width = c.w, request.height = c.h, request.aspect = c.aspect;
    const FinalSize size = fixFinalSize(request, 640, 480);
    EXPECT_EQ(size.width, c.finalW) << c.w << "x" << c.h;
    EXPECT_EQ(size.height, c.finalH) << c.w << "x" << c.h;
  }
}

// One side within 1 to 10000 is enough to pass, so a height of 0 gets through here when the width
// is 1.
TEST(FinalSize, RangeCheckRefusesOnlyWhenBothAreOut) {
  EXPECT_TRUE(passesRangeCheck({10000, 10000}));
  EXPECT_FALSE(passesRangeCheck({10001, 10001}));
  EXPECT_TRUE(passesRangeCheck({10001, 100}));
  EXPECT_TRUE(passesRangeCheck({1, 0}));
  EXPECT_FALSE(passesRangeCheck({0, 0}));
  EXPECT_FALSE(passesRangeCheck({-1, 20000}));
  // The upper bound is exclusive: 10001 as the limit makes 10000 the largest size accepted.
  EXPECT_EQ(isBetween(0, 1, 10001), 1u);
  EXPECT_EQ(isBetween(0, 10001, 10001), 0u);
}

}  // namespace
}  // namespace vesmarin
