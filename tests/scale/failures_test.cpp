// Every failure the scalers answer, with their output left as it was, and the pixel-buffer
// memory's answers to sizes it can't give.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "platform/gbmhelp/alloc_testing.h"
#include "platform/gbmhelp/gbmmem.h"
#include "platform/gbmhelp/gbmscale.h"
#include "scale_test_support.h"

// Sizes that no allocator can give must come back as null, not end the test program.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  // AddressSanitizer reads this at start-up. Without the option it would stop the program at the
  // oversized requests in the BufferAlloc test below; other builds have no caller for it.
  return "allocator_may_return_null=1";
}

namespace scaletest {
namespace {

// Non-zero, so that an output which was merely cleared is noticed as well as one that was scaled
// into.
constexpr std::uint8_t kUntouched = 0x5A;

// One call that must fail. The output buffers are passed in at run time, so each call can be given
// fresh ones, while the remaining arguments are bound inside the closure.
struct Call {
  const char* what;
  std::function<int(std::uint8_t* dst, GBMRGB* dstPalette)> run;
  int expected;
};

// The closures keep raw pointers into `src` and `gray`, so both must outlive the returned vector.
std::vector<Call> failingCalls(const Image& src, GBMRGB* gray) {
  const std::uint8_t* s = src.data.data();
  // Both lambdas capture by value, because the inner one is stored in the table and runs after
  // this function has returned.
  auto colour = [s](int sw, int sh, int dw, int dh, int bpp, int filter) {
    return [=](std::uint8_t* d, GBMRGB*) {
      return filteredScaleColour(s, sw, sh, d, dw, dh, bpp, filter);
    };
  };
  auto grayCall = [s, gray](int sw, int sh, int bpp, int dw, int dh, int filter) {
    return [=](std::uint8_t* d, GBMRGB* p) {
      return filteredScaleGray(s, sw, sh, bpp, gray, d, dw, dh, p, filter);
    };
  };
  auto simple = [s](int sw, int sh, int dw, int dh, int bpp) {
    return [=](std::uint8_t* d, GBMRGB*) { return simpleScale(s, sw, sh, d, dw, dh, bpp); };
  };
  // Each row spoils one argument of an otherwise acceptable call, so the expected code can come
  // from that argument alone. Rows that claim a source or output wider than the small test buffers
  // also rely on the refusal coming before any pel is touched.
  return {
      {"simple: null source",
       [](std::uint8_t* d, GBMRGB*) { return simpleScale(nullptr, 4, 4, d, 2, 2, 8); },
       ScaleBadArgument},
      {"simple: null output",
       [s](std::uint8_t*, GBMRGB*) { return simpleScale(s, 4, 4, nullptr, 2, 2, 8); },
       ScaleBadArgument},
      {"simple: source width 0", simple(0, 4, 2, 2, 8), ScaleBadArgument},
      {"simple: source height -1", simple(4, -1, 2, 2, 8), ScaleBadArgument},
      {"simple: output width 0", simple(4, 4, 0, 2, 8), ScaleBadArgument},
      {"simple: output height 0", simple(4, 4, 2, 0, 8), ScaleBadArgument},
      {"simple: 2 bpp", simple(4, 4, 2, 2, 2), ScaleBadDepth},
      {"simple: 16 bpp", simple(4, 4, 2, 2, 16), ScaleBadDepth},
      {"colour: null source",
       [](std::uint8_t* d, GBMRGB*) { return filteredScaleColour(nullptr, 4, 4, d, 2, 2, 24, 6); },
       ScaleBadArgument},
      {"colour: null output",
       [s](std::uint8_t*, GBMRGB*) { return filteredScaleColour(s, 4, 4, nullptr, 2, 2, 24, 6); },
       ScaleBadArgument},
      {"colour: source height 0", colour(4, 0, 2, 2, 24, 6), ScaleBadArgument},
      {"colour: output width -5", colour(4, 4, -5, 2, 24, 6), ScaleBadArgument},
      {"colour: source wider than the filtered scalers take",
       colour(kMaxFilteredWidth + 1, 1, 2, 2, 24, 6), ScaleBadArgument},
      {"colour: output wider than the filtered scalers take",
       colour(4, 4, kMaxFilteredWidth + 1, 2, 24, 6), ScaleBadArgument},
      {"colour: 8 bpp", colour(4, 4, 2, 2, 8, 6), ScaleBadDepth},
      {"colour: 16 bpp", colour(4, 4, 2, 2, 16, 6), ScaleBadDepth},
      {"colour: filter 0", colour(4, 4, 2, 2, 24, 0), ScaleBadFilter},
      {"colour: filter 12", colour(4, 4, 2, 2, 24, 12), ScaleBadFilter},
      {"gray: null source palette",
       [s](std::uint8_t* d, GBMRGB* p) {
         return filteredScaleGray(s, 4, 4, 8, nullptr, d, 2, 2, p, 2);
       },
       ScaleBadArgument},
      {"gray: null output palette",
       [s, gray](std::uint8_t* d, GBMRGB*) {
         // The caller's output palette is ignored here and null is passed instead, so the check on
         // it afterwards holds by itself; the pixel check is the one that counts.
         return filteredScaleGray(s, 4, 4, 8, gray, d, 2, 2, nullptr, 2);
       },
       ScaleBadArgument},
      {"gray: null source",
       [gray](std::uint8_t* d, GBMRGB* p) {
         return filteredScaleGray(nullptr, 4, 4, 8, gray, d, 2, 2, p, 2);
       },
       ScaleBadArgument},
      {"gray: output height 0", grayCall(4, 4, 8, 2, 0, 2), ScaleBadArgument},
      {"gray: source wider than the filtered scalers take",
       grayCall(kMaxFilteredWidth + 1, 1, 8, 2, 2, 2), ScaleBadArgument},
      {"gray: 24 bpp", grayCall(4, 4, 24, 2, 2, 2), ScaleBadDepth},
      {"gray: 2 bpp", grayCall(4, 4, 2, 2, 2, 2), ScaleBadDepth},
      {"gray: filter -1", grayCall(4, 4, 8, 2, 2, -1), ScaleBadFilter},
  };
}

TEST(ScalerFailures, AnswerTheirCodeAndLeaveTheOutputAlone) {
  // At 64 bpp the buffer is at least as large as a 4 x 4 source needs at any depth in the table.
  const Image src(4, 4, 64, 0x11);
  GBMRGB gray[256];
  for (int i = 0; i < 256; ++i) gray[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
  for (const Call& call : failingCalls(src, gray)) {
    // A new output for every call, so that a stray write is blamed on the call that made it and
    // not on the ones after it.
    Image out(2, 2, 64, kUntouched);
    GBMRGB outPalette[256];
    std::memset(outPalette, kUntouched, sizeof outPalette);
    EXPECT_EQ(call.run(out.data.data(), outPalette), call.expected) << call.what;
    EXPECT_EQ(out.data, Image(2, 2, 64, kUntouched).data) << call.what;
    // Entry 0 is enough to show a written ramp, which would put 0 there. Entry 0x5A would not do,
    // since a ramp holds the marker's own value at that index.
    EXPECT_EQ(outPalette[0].g, kUntouched) << call.what;
  }
}

// Every allocation a scaler makes may fail; each failure is answered, and nothing is written.
TEST(ScalerFailures, NoMemoryAtAnyAllocation) {
  const Image src(40, 30, 64, 0x33);
  GBMRGB gray[256];
  for (int i = 0; i < 256; ++i) gray[i] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i)};
  gray[0] = gray[1] = {9, 9, 9};  // a non-identity gray palette, so levels are converted
  // The set covers shrinking and enlarging, colour with and without alpha, and packed 1 bpp gray,
  // so that different paths through the scalers meet a failing allocation.
  const std::function<int(std::uint8_t*, GBMRGB*)> calls[] = {
      [&](std::uint8_t* d, GBMRGB*) { return simpleScale(src.data.data(), 40, 30, d, 13, 7, 24); },
      [&](std::uint8_t* d, GBMRGB*) {
        return filteredScaleColour(src.data.data(), 40, 30, d, 13, 7, 24, 6);
      },
      [&](std::uint8_t* d, GBMRGB*) {
        return filteredScaleColour(src.data.data(), 40, 30, d, 13, 7, 64, 6);
      },
      [&](std::uint8_t* d, GBMRGB*) {
        return filteredScaleColour(src.data.data(), 40, 30, d, 130, 70, 48, 8);
      },
      [&](std::uint8_t* d, GBMRGB* p) {
        return filteredScaleGray(src.data.data(), 40, 30, 1, gray, d, 13, 7, p, 2);
      },
  };
  int callIndex = 0;
  for (const auto& call : calls) {
    // Starts as a failure only so that the loop below is entered.
    int rc = ScaleNoMemory;
    long allowed = 0;
    // Each pass lets one more allocation succeed, until the call stops reporting a lack of memory.
    // A scaler with three allocations fails with 0, 1 and 2 allowed and succeeds with 3, and the
    // final increment leaves `allowed` at 4.
    for (; rc == ScaleNoMemory; ++allowed) {
      // Sized for the largest output among the calls, 130 x 70, at the deepest format, so one
      // shape serves them all.
      Image out(130, 70, 64, kUntouched);
      GBMRGB outPalette[256];
      std::memset(outPalette, kUntouched, sizeof outPalette);
      gbmhelp::testing::failAllocationsAfter(allowed);
      rc = call(out.data.data(), outPalette);
      // Lifts the limit straight after the call, so that the images and messages made by the
      // checks are not subject to it.
      gbmhelp::testing::failAllocationsAfter(-1);
      if (rc == ScaleNoMemory) {
        EXPECT_EQ(out.data, Image(130, 70, 64, kUntouched).data) << "call " << callIndex;
        // A ramp would put 5 here. Colour calls never receive this palette, so for them the line
        // holds trivially.
        EXPECT_EQ(outPalette[5].r, kUntouched) << "call " << callIndex;
      }
    }
    EXPECT_EQ(rc, ScaleOk) << "call " << callIndex;
    // A call that allocates nothing succeeds on the first pass and leaves `allowed` at 1. That
    // would mean no failure had been tried at all.
    EXPECT_GT(allowed, 1) << "call " << callIndex << " allocates nothing";
    ++callIndex;
  }
}

TEST(BufferAlloc, GivesAlignedWritableMemoryOrNull) {
  // Size 0 must still give a real pointer that can be freed, and 12293 is a multiple of neither 64
  // nor the usual page size.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096 * 3 + 5}}) {
    std::uint8_t* p = bufferAlloc(size);
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u) << size;
    // Writing every byte lets a memory checker catch a block that is shorter than was asked for.
    std::memset(p, 0xEE, size);
    gbmmem_free(p);
  }
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(bufferAlloc(max), nullptr);
  EXPECT_EQ(bufferAlloc(std::size_t{1} << 62), nullptr);
  // With a 64-bit size_t this is 2^63 * 2, which wraps to 0. As size 0 gets a valid block, an
  // unchecked product would return a tiny buffer here instead of null.
  EXPECT_EQ(bufferAlloc(max / 2 + 1, 2), nullptr);  // the product overflows
  // This product wraps to a value that isn't 0, so looking for a zero result would not be enough
  // to detect the overflow.
  EXPECT_EQ(bufferAlloc(3, max / 2), nullptr);
  // A zero factor makes the product 0 however large the other one is, so this is an empty buffer
  // and not an overflow.
  std::uint8_t* empty = bufferAlloc(0, max);
  EXPECT_NE(empty, nullptr);
  gbmmem_free(empty);
  std::uint8_t* rows = bufferAlloc(12, 7);
  ASSERT_NE(rows, nullptr);
  // 12 * 7 = 84, the whole block.
  std::memset(rows, 1, 84);
  gbmmem_free(rows);
  // Freeing null must do nothing, as with free().
  gbmmem_free(nullptr);
}

}  // namespace
}  // namespace scaletest
