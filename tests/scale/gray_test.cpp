// The gray scaler: levels come from the palette, the output palette is a ramp, and the palette
// may be shared between source and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/gbmhelp/gbmscale.h"
#include "scale_test_support.h"

namespace scaletest {
namespace {

void setIndex(Image& im, int x, int y, int index) {
  std::uint8_t* r = im.row(y);
  const int perByte = 8 / im.bpp;
  const int shift = (perByte - 1 - x % perByte) * im.bpp;
  r[x / perByte] = static_cast<std::uint8_t>((r[x / perByte] & ~(((1 << im.bpp) - 1) << shift)) |
                                             (index << shift));
}

// A gray palette in no particular order: entry i holds level (197 * i + 23) mod 256.
void scrambledGrays(GBMRGB (&palette)[256]) {
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>((197 * i + 23) % 256);
    palette[i] = {v, v, v};
  }
}

class GrayDepth : public ::testing::TestWithParam<int> {};

TEST_P(GrayDepth, FiltersThePaletteLevelsAndWritesARamp) {
  const int bpp = GetParam();
  const int sw = 29, sh = 17, dw = 11, dh = 23;
  Image src(sw, sh, bpp);
  Samples levels{sw, sh, 1, std::vector<double>(sw * sh)};
  GBMRGB palette[256];
  scrambledGrays(palette);
  std::mt19937 rng(bpp);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      const int index = static_cast<int>(rng() % (1u << bpp));
      setIndex(src, x, y, index);
      levels.at(x, y, 0) = palette[index].g;
    }
  }
  const Samples ref = referenceScale(levels, dw, dh, 5, 0);

  // Once with separate palettes, once with the one array as both.
  GBMRGB outPalette[256] = {};
  Image separate(dw, dh, 8);
  ASSERT_EQ(filteredScaleGray(src.data.data(), sw, sh, bpp, palette, separate.data.data(), dw, dh,
                              outPalette, 5),
            ScaleOk);
  Image shared(dw, dh, 8);
  ASSERT_EQ(filteredScaleGray(src.data.data(), sw, sh, bpp, palette, shared.data.data(), dw, dh,
                              palette, 5),
            ScaleOk);
  EXPECT_EQ(shared.data, separate.data);
  for (int v = 0; v < 256; ++v) {
    EXPECT_TRUE(outPalette[v].r == v && outPalette[v].g == v && outPalette[v].b == v) << v;
    EXPECT_TRUE(palette[v].r == v && palette[v].g == v && palette[v].b == v) << v;
  }
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      EXPECT_LE(std::abs(separate.row(y)[x] - rounded(ref.at(x, y, 0), 255)), 1) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PaletteDepths, GrayDepth, ::testing::Values(1, 4, 8));

// Only the entries the depth can address must be gray, but all of those, used or not.
TEST(GrayPalette, EveryAddressableEntryMustBeGray) {
  struct Case {
    int bpp;
    int colouredEntry;
    int expected;
  };
  const Case cases[] = {{1, 1, ScaleNotGray},
                        {4, 15, ScaleNotGray},
                        {8, 255, ScaleNotGray},
                        {1, 2, ScaleOk},
                        {4, 16, ScaleOk}};
  for (const Case& c : cases) {
    GBMRGB palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    palette[c.colouredEntry].r ^= 1;
    const Image src(4, 4, c.bpp);  // every pel uses entry 0
    Image out(2, 2, 8);
    GBMRGB outPalette[256];
    EXPECT_EQ(filteredScaleGray(src.data.data(), 4, 4, c.bpp, palette, out.data.data(), 2, 2,
                                outPalette, 2),
              c.expected)
        << c.bpp << " bpp, coloured entry " << c.colouredEntry;
  }
}

}  // namespace
}  // namespace scaletest
