// The palette of a true-colour frame: exact for few colours, close for many, one transparent
// entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/gbm/pels/quantise.h"

namespace {

struct Frame {
  std::int32_t w, h;
  std::vector<std::uint8_t> pels;  // 32 bpp rows, which need no padding
  std::uint8_t* at(std::int32_t x, std::int32_t y) { return &pels[4 * (std::size_t(y) * w + x)]; }
};

Frame frameOf(std::int32_t w, std::int32_t h) { return Frame{w, h, std::vector<std::uint8_t>(4 * w * h)}; }

void set(std::uint8_t* pel, int b, int g, int r, int a) {
  pel[0] = static_cast<std::uint8_t>(b);
  pel[1] = static_cast<std::uint8_t>(g);
  pel[2] = static_cast<std::uint8_t>(r);
  pel[3] = static_cast<std::uint8_t>(a);
}

int distance(const GBMRGB& c, const std::uint8_t* pel) {
  return std::abs(c.b - pel[0]) + std::abs(c.g - pel[1]) + std::abs(c.r - pel[2]);
}

TEST(Quantise, FewColoursStayExactAndTransparencyGetsTheLastEntry) {
  Frame frame = frameOf(16, 4);
  for (std::int32_t x = 0; x < 16; ++x) {
    set(frame.at(x, 0), 0, 0, 255, 255);
    set(frame.at(x, 1), 0, 255, 0, 255);
    set(frame.at(x, 2), 8 * x, 3, 200, 255);  // 16 colours in distinct cells of the cut
    set(frame.at(x, 3), 9, 9, 9, x < 8 ? 0 : 127);  // transparent, whatever the colour
  }
  const gbm::QuantisedFrame q = gbm::quantiseFrame(frame.pels.data(), 16, 4);
  ASSERT_EQ(q.transparentIndex, static_cast<std::int32_t>(q.palette.size()) - 1);
  EXPECT_EQ(q.palette.size(), 19u);
  for (std::int32_t y = 0; y < 3; ++y) {
    for (std::int32_t x = 0; x < 16; ++x) {
      EXPECT_EQ(distance(q.palette[q.indices[std::size_t(y) * 16 + x]], frame.at(x, y)), 0);
    }
  }
  for (std::int32_t x = 0; x < 16; ++x) EXPECT_EQ(q.indices[3 * 16 + x], q.transparentIndex);
}

// The nearest of the 216 colours of six levels a component, the palette that ignores the image.
int uniformDistance(const std::uint8_t* pel) {
  int sum = 0;
  for (int c = 0; c < 3; ++c) sum += std::abs(pel[c] - (pel[c] + 25) / 51 * 51);
  return sum;
}

TEST(Quantise, ManyColoursGetAPaletteOfTheirOwnThatBeatsAFixedOne) {
  Frame frame = frameOf(64, 64);
  for (std::int32_t y = 0; y < 64; ++y) {
    for (std::int32_t x = 0; x < 64; ++x) set(frame.at(x, y), 4 * x, 4 * y, (x * y) % 256, 255);
  }
  const gbm::QuantisedFrame q = gbm::quantiseFrame(frame.pels.data(), 64, 64);
  EXPECT_EQ(q.transparentIndex, -1);
  EXPECT_EQ(q.palette.size(), 256u);
  long cut = 0;
  long uniform = 0;
  for (std::int32_t y = 0; y < 64; ++y) {
    for (std::int32_t x = 0; x < 64; ++x) {
      cut += distance(q.palette[q.indices[std::size_t(y) * 64 + x]], frame.at(x, y));
      uniform += uniformDistance(frame.at(x, y));
    }
  }
  EXPECT_LT(cut, uniform);
}

TEST(Quantise, AFrameOfTransparentPelsOnlyHasOneEntry) {
  Frame frame = frameOf(3, 2);
  const gbm::QuantisedFrame q = gbm::quantiseFrame(frame.pels.data(), 3, 2);
  EXPECT_EQ(q.palette.size(), 1u);
  EXPECT_EQ(q.transparentIndex, 0);
}

}  // namespace
