// What the Wayland window servers (wlroots screen-copy and the desktop portal) share: a desktop
// composed of pictures of its parts, true-colour pels, no colour map, no pointer position and no
// child windows, and the copying of those pictures into a grab's target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pm/window_server.h"

namespace pm {

// A picture in memory, rows from the top down, 8 bits per channel.
struct Picture {
  enum class Layout { bgrx, rgbx, bgr };

  const std::uint8_t* topLeft;
  std::ptrdiff_t rowStep;  // bytes from one row to the row below it
  int width;
  int height;
  Layout layout;
  // How the screen shows the picture, as wl_output's transform: 0 as it is, 1 to 3 turned by 90,
  // 180 or 270 degrees clockwise (as the screen shows an output whose content the compositor turns
  // the other way), 4 to 7 the same, then flipped around the vertical axis.
  int transform = 0;
};

// A picture and the screen rectangle it shows; a picture of another size than its rectangle, once
// turned (an output scaled by the compositor), is sampled at the nearest pel.
struct PlacedPicture {
  Picture picture;
  ScreenRect place;
};

// Fills `target`, whose first pel is the upper left pel of `area`, with what the pictures show of
// the area, in 24-bit pels; pels that no picture shows are black. False for any other bit count.
bool composeArea(const std::vector<PlacedPicture>& pictures, const ScreenRect& area,
                 const PelTarget& target);

// The smallest rectangle that holds all the given ones (0 by 0 at the origin for none).
ScreenRect boundingBox(const std::vector<ScreenRect>& rects);

ScreenRect intersection(const ScreenRect& a, const ScreenRect& b);

// A desktop without a colour map, a pointer that clients may see, or child windows.
class WaylandDesktop : public WindowServer {
 public:
  WindowId root() const override { return rootId; }
  ScreenFormat format() const override { return {24, false}; }
  ColorTable colorTable() override { return {}; }
  std::uint8_t blackIndex() const override { return 0; }
  // Wayland tells no client where the pointer is unless the pointer is over that client's window.
  std::optional<ScreenPoint> pointer() override { return std::nullopt; }
  WindowId lowestChild(WindowId) override { return 0; }

 protected:
  static constexpr WindowId rootId = 1;
};

}  // namespace pm
