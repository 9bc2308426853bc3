// Nearest-neighbour sampling at every depth, bit-packed rows included.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/gbmhelp/gbmscale.h"
#include "scale_test_support.h"

namespace scaletest {
namespace {

// The value of pel x of a row as an integer of bpp bits (packed indices or the pel's bytes).
std::uint64_t pelValue(const Image& im, int x, int y) {
  const std::uint8_t* r = im.row(y);
  if (im.bpp < 8) {
    // The leftmost pel sits in the highest bits of its byte. At 4 bpp, pel 3 is in byte 1 with
    // shift (2 - 1 - 1) * 4 = 0, the low half.
    const int perByte = 8 / im.bpp;
    const int shift = (perByte - 1 - x % perByte) * im.bpp;
    return (r[x / perByte] >> shift) & ((1 << im.bpp) - 1);
  }
  // Cleared first because the copy fills only the pel's own bytes, three of the eight at 24 bpp,
  // and the rest must compare equal.
  std::uint64_t v = 0;
  std::memcpy(&v, r + static_cast<std::size_t>(x) * (im.bpp / 8), im.bpp / 8);
  return v;
}

struct Sizes {
  int sw, sh, dw, dh;
};

// Shrinking, enlarging, equal sizes, a single source pel, and axes that change in opposite
// directions.
constexpr Sizes kSizes[] = {{13, 7, 5, 3}, {5, 3, 13, 7}, {9, 9, 9, 9},  {1, 1, 17, 3},
                            {33, 2, 1, 5}, {7, 11, 8, 4}, {64, 1, 31, 2}};

class Nearest : public ::testing::TestWithParam<int> {};

TEST_P(Nearest, TakesThePelUnderEachCentre) {
  const int bpp = GetParam();
  unsigned seed = 3;
  for (const Sizes& s : kSizes) {
    const Image src = randomImage(s.sw, s.sh, bpp, seed++);
    // The non-zero fill makes padding that the scaler leaves unwritten fail the check below.
    Image out(s.dw, s.dh, bpp, 0xA5);
    ASSERT_EQ(simpleScale(src.data.data(), s.sw, s.sh, out.data.data(), s.dw, s.dh, bpp), ScaleOk);
    for (int y = 0; y < s.dh; ++y) {
      // The source row that contains the output row's centre. From 7 rows to 3 the centres fall at
      // 1.17, 3.5 and 5.83, which picks rows 1, 3 and 5.
      const int sy = static_cast<int>(std::floor((y + 0.5) * s.sh / s.dh));
      for (int x = 0; x < s.dw; ++x) {
        const int sx = static_cast<int>(std::floor((x + 0.5) * s.sw / s.dw));
        ASSERT_EQ(pelValue(out, x, y), pelValue(src, sx, sy))
            << bpp << " bpp " << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh << " at " << x
            << "," << y;
      }
    }
    EXPECT_TRUE(paddingIsZero(out)) << bpp << " bpp " << s.sw << "x" << s.sh;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, Nearest, ::testing::Values(1, 4, 8, 24, 32, 48, 64));

// Equal sizes give the source's pels; rows whose padding is clean come back byte for byte.
TEST(NearestCopy, EqualSizesCopyThePels) {
  for (int bpp : {1, 4, 24}) {
    Image src = randomImage(11, 5, bpp, 9);
    const std::size_t used = (11 * static_cast<std::size_t>(bpp) + 7) / 8;
    // Unused low bits in the last used byte: 11 pels at 1 bpp take 2 bytes and leave 5 bits, at 4
    // bpp they take 6 bytes and leave 4, and at 24 bpp none are left.
    const int spare = static_cast<int>(used * 8 - 11 * bpp);
    for (int y = 0; y < 5; ++y) {
      // The source's padding is cleared because the whole buffers are compared below, and the
      // output's padding is zero.
      if (spare > 0) src.row(y)[used - 1] &= static_cast<std::uint8_t>(~((1 << spare) - 1));
      std::memset(src.row(y) + used, 0, src.stride() - used);
    }
    Image out(11, 5, bpp);
    ASSERT_EQ(simpleScale(src.data.data(), 11, 5, out.data.data(), 11, 5, bpp), ScaleOk);
    EXPECT_EQ(out.data, src.data) << bpp << " bpp";
  }
}

}  // namespace
}  // namespace scaletest
