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

TEST(RequestWords, ReadInAnyCaseAnywhere) {
  const struct {
    const char* options;
    const char* writerOptions;
    bool cover, noEnlarge, linear;
    CropAnchor crop;
    bool badCrop;
  } cases[] = {
      {"lanczos cover", "", true, false, false, CropAnchor::Centre, false},
      {"COVER Crop=Attention noEnlarge", "", true, true, false, CropAnchor::Attention, false},
      {"crop=ENTROPY linear index=0", "", false, false, true, CropAnchor::Entropy, false},
      {"crop=center crop=centre", "", false, false, false, CropAnchor::Centre, false},
      {"crop=middle", "", false, false, false, CropAnchor::Centre, true},
      {"discover linearly crop", "", false, false, false, CropAnchor::Centre, false},  // words only
      {"", "cover linear", false, false, false, CropAnchor::Centre, false},  // opt only
  };
  for (const auto& c : cases) {
    const RequestWords words = readRequestWords(c.options, c.writerOptions);
    EXPECT_EQ(words.cover, c.cover) << c.options;
    EXPECT_EQ(words.noEnlarge, c.noEnlarge) << c.options;
    EXPECT_EQ(words.linear, c.linear) << c.options;
    EXPECT_EQ(words.crop, c.crop) << c.options;
    EXPECT_EQ(words.badCrop, c.badCrop) << c.options;
    EXPECT_FALSE(words.flatten);
  }
}

TEST(RequestWords, BackgroundIsHexadecimalOrANameInTheWriterOptions) {
  const struct {
    const char* writerOptions;
    bool flatten, bad;
    std::uint8_t r, g, b;
  } cases[] = {
      {"background=ff8000", true, false, 255, 128, 0},
      {"quality=80 BACKGROUND=A0b1C2", true, false, 160, 177, 194},
      {"background=White", true, false, 255, 255, 255},
      {"background=black", true, false, 0, 0, 0},
      {"background=fff", false, true, 0, 0, 0},
      {"background=ggffff", false, true, 0, 0, 0},
      {"background=", false, true, 0, 0, 0},
      {"background", false, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const RequestWords words = readRequestWords("background=ffffff", c.writerOptions);
    EXPECT_EQ(words.flatten, c.flatten) << c.writerOptions;
    EXPECT_EQ(words.badBackground, c.bad) << c.writerOptions;
    if (!c.flatten) continue;
    EXPECT_EQ(words.background.r, c.r) << c.writerOptions;
    EXPECT_EQ(words.background.g, c.g) << c.writerOptions;
    EXPECT_EQ(words.background.b, c.b) << c.writerOptions;
  }
}

TEST(FinalSize, CoverAndNoEnlargeOnA320x200Source) {
  const struct {
    int w, h;
    bool aspect, cover, noEnlarge;
    std::int64_t finalW, finalH, scaledW, scaledH;
  } cases[] = {
      {1000, -1, true, false, true, 320, 200, 320, 200},     // never enlarged
      {1000, 1000, false, true, true, 200, 200, 320, 200},   // the box shrinks, 1:1
      {1000, 1000, false, true, false, 1000, 1000, 1600, 1000},
      {100, 100, false, true, false, 100, 100, 160, 100},    // the width overflows
      {320, 100, true, true, false, 320, 100, 320, 200},     // the height overflows; aspect yields
      {160, 100, false, true, false, 160, 100, 160, 100},    // same proportions: nothing to cut
      {100, 100, false, true, true, 100, 100, 160, 100},     // small enough already
      {1000, 100, false, false, true, 320, 32, 320, 32},     // stretched: its own proportions
      {400, 150, false, false, true, 320, 120, 320, 120},
      {-1, -1, false, false, true, 320, 200, 320, 200},      // only re-encoded
      {1000, 1000, true, false, true, 320, 200, 320, 200},
      {100, -1, true, true, false, 100, 62, 100, 62},        // cover needs both dimensions
  };
  for (const auto& c : cases) {
    ResizeRequest request;
    request.width = c.w, request.height = c.h, request.aspect = c.aspect;
    request.words.cover = c.cover, request.words.noEnlarge = c.noEnlarge;
    const FinalSize size = fixFinalSize(request, 320, 200);
    const FinalSize scaled = scaledSize(request, size, 320, 200);
    EXPECT_EQ(size.width, c.finalW) << c.w << "x" << c.h;
    EXPECT_EQ(size.height, c.finalH) << c.w << "x" << c.h;
    EXPECT_EQ(scaled.width, c.scaledW) << c.w << "x" << c.h;
    EXPECT_EQ(scaled.height, c.scaledH) << c.w << "x" << c.h;
  }
  // Fitted into 100 x 100, a 19 x 11 source is 100 x 57; never enlarged it is 19 x 11 again, not
  // the 19 x 10 that shrinking 100 x 57 by 19 / 100 truncates to.
  ResizeRequest request;
  request.width = 100, request.height = 100, request.aspect = true, request.words.noEnlarge = true;
  const FinalSize size = fixFinalSize(request, 19, 11);
  EXPECT_EQ(size.width, 19);
  EXPECT_EQ(size.height, 11);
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
