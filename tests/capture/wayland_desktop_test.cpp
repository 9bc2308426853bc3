// The composition of a desktop from pictures of its outputs: placement, black where no output is,
// channel orders, and outputs that the compositor scales. (Turned outputs are checked against grim
// on sway.)
#include <gtest/gtest.h>

#include <vector>

#include "platform/pm/wayland_desktop.h"

namespace {

using pm::Picture;

// Rows of 24-bit pels, blue, green, red, packed.
struct Canvas {
  Canvas(int width, int height) : width(width), pels(static_cast<std::size_t>(width) * height * 3, 0x55) {}
  pm::PelTarget target() { return {pels.data(), width * 3, 24}; }
  std::vector<int> pel(int x, int y) const {
    const auto* p = &pels[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  int width;
  std::vector<std::uint8_t> pels;
};

TEST(ComposeArea, PlacesPicturesAndLeavesTheRestBlack) {
  // Two pels of blue, green, red, unused; one of red, green, blue, unused, one row each.
  const std::uint8_t left[] = {1, 2, 3, 0, 4, 5, 6, 0};
  const std::uint8_t right[] = {9, 8, 7, 0};
  const std::vector<pm::PlacedPicture> pictures = {
      {{left, 8, 2, 1, Picture::Layout::bgrx}, {0, 0, 2, 1}},
      {{right, 4, 1, 1, Picture::Layout::rgbx}, {2, 1, 1, 1}}};
  Canvas canvas(3, 2);
  ASSERT_TRUE(pm::composeArea(pictures, {0, 0, 3, 2}, canvas.target()));
  EXPECT_EQ(canvas.pel(0, 0), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(canvas.pel(1, 0), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(canvas.pel(2, 0), (std::vector<int>{0, 0, 0})) << "no output there";
  EXPECT_EQ(canvas.pel(0, 1), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(canvas.pel(2, 1), (std::vector<int>{7, 8, 9})) << "red first in memory";

  Canvas part(1, 1);
  ASSERT_TRUE(pm::composeArea(pictures, {1, 0, 1, 1}, part.target()));
  EXPECT_EQ(part.pel(0, 0), (std::vector<int>{4, 5, 6}));
  EXPECT_FALSE(pm::composeArea(pictures, {0, 0, 1, 1}, {part.pels.data(), 3, 8}));
}

TEST(ComposeArea, SamplesAScaledPictureAtTheNearestPel) {
  // A 4x2 picture (an output of scale 2) shown on 2x1 screen pels: pels 0 and 2 of the top row.
  const std::uint8_t picture[] = {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40,
                                  50, 50, 50, 60, 60, 60, 70, 70, 70, 80, 80, 80};
  const std::vector<pm::PlacedPicture> pictures = {
      {{picture, 12, 4, 2, Picture::Layout::bgr}, {0, 0, 2, 1}}};
  Canvas canvas(2, 1);
  ASSERT_TRUE(pm::composeArea(pictures, {0, 0, 2, 1}, canvas.target()));
  EXPECT_EQ(canvas.pel(0, 0), (std::vector<int>{10, 10, 10}));
  EXPECT_EQ(canvas.pel(1, 0), (std::vector<int>{30, 30, 30}));
}

TEST(ComposeArea, RunsOfManyPels) {
  // Longer than the four-pel steps of the fast path, and not a multiple of them.
  const int width = 11;
  std::vector<std::uint8_t> row(width * 4);
  for (int x = 0; x < width; ++x)
    row[4 * x] = static_cast<std::uint8_t>(x), row[4 * x + 1] = static_cast<std::uint8_t>(100 + x),
    row[4 * x + 2] = static_cast<std::uint8_t>(200 + x), row[4 * x + 3] = 0xEE;
  Canvas canvas(width, 1);
  ASSERT_TRUE(pm::composeArea({{{row.data(), width * 4, width, 1, Picture::Layout::bgrx},
                                {0, 0, width, 1}}},
                              {0, 0, width, 1}, canvas.target()));
  for (int x = 0; x < width; ++x) EXPECT_EQ(canvas.pel(x, 0), (std::vector<int>{x, 100 + x, 200 + x}));
}

}  // namespace
