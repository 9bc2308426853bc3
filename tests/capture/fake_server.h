// A window server without X: a screen whose pels follow from their position, windows placed on it,
// and the queries answered from plain fields that each test sets.
#pragma once

#include <gtest/gtest.h>

#include <map>

#include "platform/pm/window_server.h"

namespace capture_test {

class FakeServer : public pm::WindowServer {
 public:
  static constexpr pm::WindowId rootId = 0x100;

  struct Window {
    pm::WindowPlacement placement;
    pm::WindowId client = 0;
    pm::WindowId lowestChild = 0;
  };

  // The colour the screen shows at a pel: every pel of a small screen differs from its neighbours.
  static pm::Rgb colourAt(int x, int y) {
    return {static_cast<std::uint8_t>(x * 3 + 1), static_cast<std::uint8_t>(y * 5 + 2),
            static_cast<std::uint8_t>(x + y)};
  }
  // The colour-map index an indexed screen shows at a pel, and the colour of each index.
  static std::uint8_t indexAt(int x, int y) { return static_cast<std::uint8_t>(x * 7 + y * 3); }
  static pm::Rgb colourOfIndex(int i) {
    return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
            static_cast<std::uint8_t>(i / 2)};
  }
  static constexpr std::uint8_t black = 9;  // the black index of the indexed screen

  FakeServer(int width, int height) : width_(width), height_(height) {}

  // Puts a window on the screen: `outer` in screen coordinates, origin at the upper left.
  void addWindow(pm::WindowId id, pm::ScreenRect outer, bool viewable = true) {
    windows[id].placement = {outer, viewable};
  }

  pm::WindowId root() const override { return rootId; }
  int screenWidth() const override { return width_; }
  int screenHeight() const override { return height_; }
  pm::ScreenFormat format() const override { return screenFormat; }
  pm::ColorTable colorTable() override {
    pm::ColorTable table;
    for (int i = 0; i < 256; ++i) table[i] = colourOfIndex(i);
    return table;
  }
  std::uint8_t blackIndex() const override { return black; }

  pm::WindowId activeTopLevel() override { return active; }
  std::optional<pm::ScreenPoint> pointer() override { return pointerAt; }
  pm::WindowId topLevelAt(pm::ScreenPoint p) override {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      const pm::ScreenRect& r = windows.at(*it).placement.outer;
      if (p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height) return *it;
    }
    return 0;
  }
  pm::WindowId clientOf(pm::WindowId w) override { return known(w) ? windows[w].client : 0; }
  pm::WindowId lowestChild(pm::WindowId w) override {
    if (w == rootId) return stack.empty() ? 0 : stack.front();
    return known(w) ? windows[w].lowestChild : 0;
  }
  std::vector<pm::TitledWindow> switchList() override { return list; }
  std::optional<pm::WindowPlacement> placement(pm::WindowId w) override {
    if (w == rootId) return pm::WindowPlacement{{0, 0, width_, height_}, true};
    if (!known(w)) return std::nullopt;
    return windows[w].placement;
  }

  bool grab(const pm::ScreenRect& area, const pm::PelTarget& target) override {
    ++grabs;
    EXPECT_TRUE(area.width > 0 && area.height > 0 && area.x >= 0 && area.y >= 0 &&
                area.x + area.width <= width_ && area.y + area.height <= height_)
        << "grab outside the screen: " << area.x << "," << area.y << " " << area.width << "x"
        << area.height;
    if (refuseGrab) return false;
    for (int row = 0; row < area.height; ++row) {
      std::uint8_t* out = target.topLeft + row * target.rowStep;
      for (int column = 0; column < area.width; ++column) {
        const int x = area.x + column, y = area.y + row;
        if (target.bitCount == 8) {
          out[column] = indexAt(x, y);
        } else {
          const pm::Rgb c = screenFormat.indexed ? colourOfIndex(indexAt(x, y)) : colourAt(x, y);
          out[3 * column] = c.blue;
          out[3 * column + 1] = c.green;
          out[3 * column + 2] = c.red;
        }
      }
    }
    return true;
  }

  pm::ScreenFormat screenFormat{24, false};
  std::map<pm::WindowId, Window> windows;
  std::vector<pm::WindowId> stack;  // top-level windows from the bottom up
  std::vector<pm::TitledWindow> list;
  pm::WindowId active = 0;
  std::optional<pm::ScreenPoint> pointerAt;
  bool refuseGrab = false;
  int grabs = 0;

 private:
  bool known(pm::WindowId w) const { return windows.count(w) != 0; }

  int width_;
  int height_;
};

}  // namespace capture_test
