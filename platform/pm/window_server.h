// The window server that shows the desktop, seen in its own terms: window ids, pel coordinates with
// the origin at the upper left corner of the screen, rows from the top down.
//
// The Presentation-Manager-shaped operations of platform/pm/pm.h are built over this interface; it is
// implemented for X11 (platform/pm/x11_server.h) and by fakes in the tests. One object is one
// connection, opened for one capture and closed by its destructor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pm {

// A window of the server. 0 names no window.
using WindowId = std::uint32_t;

struct ScreenPoint {
  int x;
  int y;
};

// A rectangle of screen pels: upper left corner, width and height.
struct ScreenRect {
  int x;
  int y;
  int width;
  int height;
};

// Where a window lies on the screen.
struct WindowPlacement {
  ScreenRect outer;  // the window's whole area, its border included
  bool viewable;     // the window and every window that contains it are mapped
};

// The pel format of the screen.
struct ScreenFormat {
  int bitsPerPel;  // 8 for a colour-mapped screen of any depth up to 8, otherwise the depth
  bool indexed;    // pels are colour-map indices
};

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

using ColorTable = std::array<Rgb, 256>;

// One top-level window of the switch list: its frame and the title of the application window in it.
struct TitledWindow {
  WindowId frame;
  std::string title;  // as the interpreter's strings are: UTF-8, on Windows the active code page
};

// Where a grab stores its pels: the address of the first pel of the area's top row, the distance in
// bytes from one row to the row below it (negative for storage from the bottom row up), and the bits
// per pel of the storage: 24 (blue, green, red) or 8 (colour-map indices, indexed screens only).
struct PelTarget {
  std::uint8_t* topLeft;
  std::ptrdiff_t rowStep;
  int bitCount;
};

class WindowServer {
 public:
  virtual ~WindowServer() = default;

  // The root window, which covers the screen.
  virtual WindowId root() const = 0;
  virtual int screenWidth() const = 0;
  virtual int screenHeight() const = 0;
  virtual ScreenFormat format() const = 0;
  // The colour map of an indexed screen; entries beyond its size are black.
  virtual ColorTable colorTable() = 0;
  // The colour-map index that shows black on an indexed screen.
  virtual std::uint8_t blackIndex() const = 0;

  // The top-level window (a child of the root) that holds the active window; 0 when none is active.
  virtual WindowId activeTopLevel() = 0;
  // The pointer's position on the screen; none when the pointer is on another screen.
  virtual std::optional<ScreenPoint> pointer() = 0;
  // The topmost mapped child of the root that contains the point; 0 when none does.
  virtual WindowId topLevelAt(ScreenPoint point) = 0;
  // The application window inside a top-level frame; 0 when there is none (the root has none).
  virtual WindowId clientOf(WindowId window) = 0;
  // The mapped child window lowest in stacking order; 0 when the window has no mapped child.
  virtual WindowId lowestChild(WindowId window) = 0;
  // The top-level windows of the applications in the server's own list order.
  virtual std::vector<TitledWindow> switchList() = 0;
  // Where the window lies; none when the id names no window (any more).
  virtual std::optional<WindowPlacement> placement(WindowId window) = 0;

  // Copies the pels that the screen shows in `area`, which lies inside the screen, into `target`.
  // False when the server refused.
  virtual bool grab(const ScreenRect& area, const PelTarget& target) = 0;
};

}  // namespace pm
