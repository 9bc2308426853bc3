// The colour functions of the resize function: the gray test and the expansion to 24 bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "resize/colour.h"

namespace vesmarin {
namespace {

TEST(GrayscalePalette, AllEntriesGrayInAnyOrder) {
  GBMRGB palette[256];
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(255 - (i * 7) % 256);
    palette[i] = {v, v, v};
  }
  EXPECT_EQ(isGrayscalePalette(palette, 256), 1u);
  EXPECT_EQ(isGrayscalePalette(palette, 0), 0u);
  EXPECT_EQ(isGrayscalePalette(palette, -1), 0u);
  EXPECT_EQ(isGrayscalePalette(palette, 257), 0u);
  palette[200].g ^= 1;
  EXPECT_EQ(isGrayscalePalette(palette, 256), 0u);
  EXPECT_EQ(isGrayscalePalette(palette, 200), 1u);
}

ResizeServices heapServices() {
  ResizeServices s{};
  s.bufferAlloc = [](std::size_t n) { return static_cast<std::uint8_t*>(std::calloc(n, 1)); };
  s.bufferFree = [](void* p) { std::free(p); };
  return s;
}

// Expands a one-row image given as bytes and answers the 24-bit pels of each row as palette
// indices (the test palette holds index i in all three components).
std::vector<int> expand(int bpp, int width, int height, const std::vector<std::uint8_t>& rows) {
  const ResizeServices s = heapServices();
  GBMRGB palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
  GBM gbm{};
  gbm.w = width, gbm.h = height, gbm.bpp = bpp;
  auto* data = s.bufferAlloc(rows.size());
  std::memcpy(data, rows.data(), rows.size());
  std::size_t size = 0;
  EXPECT_EQ(expandTo24Bit(s, &gbm, palette, &data, &size), 1u);
  EXPECT_EQ(gbm.bpp, 24);
  const std::size_t outStride = gbmRowStride(width, 24);
  EXPECT_EQ(size, outStride * height);
  std::vector<int> indices;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) indices.push_back(data[y * outStride + x * 3]);
  }
  s.bufferFree(data);
  return indices;
}

TEST(ExpandTo24Bit, UnpacksEachDepthHighBitsFirst) {
  // 4 bpp, 3 pels a row: high half, low half of the first byte, high half of the second.
  EXPECT_EQ(expand(4, 3, 2, {0x12, 0x30, 0, 0, 0x45, 0x6F, 0, 0}),
            (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // 1 bpp, 9 pels: the ninth is the top bit of the row's second byte.
  EXPECT_EQ(expand(1, 9, 1, {0xA5, 0x80, 0, 0}), (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1, 1}));
  EXPECT_EQ(expand(8, 2, 1, {200, 7, 0, 0}), (std::vector<int>{200, 7}));
}

TEST(ExpandTo24Bit, LeavesA24BitImageAndFailsCleanlyWithoutMemory) {
  ResizeServices s = heapServices();
  GBM gbm{};
  gbm.w = 2, gbm.h = 2, gbm.bpp = 24;
  std::uint8_t pels[16] = {};
  std::uint8_t* data = pels;
  std::size_t size = 16;
  GBMRGB palette[256]{};
  EXPECT_EQ(expandTo24Bit(s, &gbm, palette, &data, &size), 1u);
  EXPECT_EQ(data, pels);
  EXPECT_EQ(size, 16u);

  s.bufferAlloc = [](std::size_t) -> std::uint8_t* { return nullptr; };
  gbm.bpp = 8;
  EXPECT_EQ(expandTo24Bit(s, &gbm, palette, &data, &size), 0u);
  EXPECT_EQ(gbm.bpp, 8);
  EXPECT_EQ(data, pels);
}

TEST(PixelBufferSize, RefusesWhatCannotBeRepresented) {
  EXPECT_EQ(pixelBufferSize(640, 480, 24), 640u * 3 * 480);
  EXPECT_EQ(pixelBufferSize(3, 1, 4), 4u);
  EXPECT_EQ(pixelBufferSize(0, 10, 8), 0u);
  EXPECT_EQ(pixelBufferSize(2147483647, 1, 24), 0u);    // beyond 4 GiB
  EXPECT_EQ(pixelBufferSize(2147483648LL, 1, 1), 0u);   // beyond 32 bits
  EXPECT_EQ(pixelBufferSize(65536, 65536, 8), 4294967296u);
}

}  // namespace
}  // namespace vesmarin
