#include "platform/pm/gdi_server.h"

#include <windows.h>
#include <dwmapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/failure.h"
#include "platform/os/wide_names.h"

namespace pm {

namespace {

// The ids of this interface name a window and a part of it: the whole top-level window, or its
// client area. They are handed out by the connection, since a window handle need not fit the
// bits that would be left for the part.
struct WindowPart {
  HWND window;
  bool client;
};

constexpr WindowId kRootId = 1;

// The top-level windows in stacking order, topmost first.
std::vector<HWND> topLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(
      [](HWND window, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

bool shown(HWND window) { return IsWindowVisible(window) && !IsIconic(window); }

// A window of the switch list: visible, not a tool window, and either unowned or asking for a
// place in the task bar.
bool switchable(HWND window) {
  if (!IsWindowVisible(window)) return false;
  const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
  if (extended & WS_EX_TOOLWINDOW) return false;
  return GetWindow(window, GW_OWNER) == nullptr || (extended & WS_EX_APPWINDOW);
}

std::string titleOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, title.data(), length + 1);
  title.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return os::narrowName(title);
}

// The frame as the desktop window manager composes it; the window rectangle where it tells none
// (no composition, or a system without it).
bool frameOf(HWND window, RECT& frame) {
  if (DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame) == S_OK &&
      frame.right > frame.left && frame.bottom > frame.top)
    return true;
  return GetWindowRect(window, &frame) != 0;
}

bool clientAreaOf(HWND window, RECT& area) {
  RECT client;
  POINT origin{0, 0};
  if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin)) return false;
  area = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  return true;
}

class GdiServer final : public WindowServer {
 public:
  GdiServer()
      : previousAwareness_(
            SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)),
        screen_{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)} {}

  ~GdiServer() override {
    if (previousAwareness_ != nullptr) SetThreadDpiAwarenessContext(previousAwareness_);
  }

  GdiServer(const GdiServer&) = delete;
  GdiServer& operator=(const GdiServer&) = delete;

  bool usable() const { return screen_.width > 0 && screen_.height > 0; }

  WindowId root() const override { return kRootId; }
  int screenWidth() const override { return screen_.width; }
  int screenHeight() const override { return screen_.height; }
  ScreenFormat format() const override { return {24, false}; }
  ColorTable colorTable() override { return ColorTable{}; }
  std::uint8_t blackIndex() const override { return 0; }

  WindowId activeTopLevel() override {
    HWND active = GetForegroundWindow();
    if (active == nullptr) return 0;
    return idOf(GetAncestor(active, GA_ROOT), false);
  }

  std::optional<ScreenPoint> pointer() override {
    POINT at;
    if (!GetCursorPos(&at)) return std::nullopt;
    return ScreenPoint{at.x - screen_.x, at.y - screen_.y};
  }

  WindowId topLevelAt(ScreenPoint point) override {
    HWND found = WindowFromPoint(POINT{point.x + screen_.x, point.y + screen_.y});
    if (found == nullptr) return 0;
    HWND topLevel = GetAncestor(found, GA_ROOT);
    if (topLevel == nullptr || topLevel == GetDesktopWindow()) return 0;
    return idOf(topLevel, false);
  }

  WindowId clientOf(WindowId window) override {
    const WindowPart* part = partOf(window);
    if (part == nullptr || part->client) return 0;
    return idOf(part->window, true);
  }

  // The desktop's lowest child is the bottom visible top-level window; the parts of a window have
  // no children of their own here.
  WindowId lowestChild(WindowId window) override {
    if (window != kRootId) return 0;
    const std::vector<HWND> windows = topLevelWindows();
    const auto bottom = std::find_if(windows.rbegin(), windows.rend(), shown);
    return bottom == windows.rend() ? 0 : idOf(*bottom, false);
  }

  std::vector<TitledWindow> switchList() override {
    std::vector<TitledWindow> list;
    const std::vector<HWND> windows = topLevelWindows();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
      if (!switchable(*window)) continue;
      std::string title = titleOf(*window);
      if (!title.empty()) list.push_back({idOf(*window, false), std::move(title)});
    }
    return list;
  }

  std::optional<WindowPlacement> placement(WindowId window) override {
    if (window == kRootId) return WindowPlacement{{0, 0, screen_.width, screen_.height}, true};
    const WindowPart* part = partOf(window);
    if (part == nullptr || !IsWindow(part->window)) return std::nullopt;
    RECT area;
    if (!(part->client ? clientAreaOf(part->window, area) : frameOf(part->window, area)))
      return std::nullopt;
    return WindowPlacement{{area.left - screen_.x, area.top - screen_.y, area.right - area.left,
                            area.bottom - area.top},
                           shown(part->window)};
  }

  bool grab(const ScreenRect& area, const PelTarget& target) override;

 private:
  WindowId idOf(HWND window, bool client) {
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      if (parts_[i].window == window && parts_[i].client == client) return idAt(i);
    }
    parts_.push_back({window, client});
    return idAt(parts_.size() - 1);
  }

  static WindowId idAt(std::size_t index) { return static_cast<WindowId>(index) + kRootId + 1; }

  const WindowPart* partOf(WindowId window) const {
    if (window <= kRootId || window - kRootId - 1 >= parts_.size()) return nullptr;
    return &parts_[window - kRootId - 1];
  }

  DPI_AWARENESS_CONTEXT previousAwareness_;
  ScreenRect screen_;  // the virtual screen in the desktop's coordinates
  std::vector<WindowPart> parts_;
};

// A device-independent bitmap of the area's size, rows from the top down, that the screen's pels
// are copied into.
class ScreenCopy {
 public:
  ScreenCopy(int width, int height)
      : screen_(GetDC(nullptr)), memory_(CreateCompatibleDC(screen_)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(screen_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<const std::uint8_t*>(bits);
    if (bitmap_ != nullptr && memory_ != nullptr) previous_ = SelectObject(memory_, bitmap_);
  }

  ~ScreenCopy() {
    if (previous_ != nullptr) SelectObject(memory_, previous_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (memory_ != nullptr) DeleteDC(memory_);
    if (screen_ != nullptr) ReleaseDC(nullptr, screen_);
  }

  ScreenCopy(const ScreenCopy&) = delete;
  ScreenCopy& operator=(const ScreenCopy&) = delete;

  // Copies the screen's pels from (x, y), the desktop's coordinates, layered windows included.
  bool take(int x, int y, int width, int height) {
    if (previous_ == nullptr || bits_ == nullptr) return false;
    if (!BitBlt(memory_, 0, 0, width, height, screen_, x, y, SRCCOPY | CAPTUREBLT)) return false;
    GdiFlush();
    return true;
  }

  const std::uint8_t* row(int y, int width) const {
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    return bits_ + stride * static_cast<std::size_t>(y);
  }

 private:
  HDC screen_;
  HDC memory_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  const std::uint8_t* bits_ = nullptr;
};

bool GdiServer::grab(const ScreenRect& area, const PelTarget& target) {
  if (target.bitCount != 24) return false;
  if (area.width <= 0 || area.height <= 0) return true;
  ScreenCopy copy(area.width, area.height);
  if (!copy.take(area.x + screen_.x, area.y + screen_.y, area.width, area.height)) {
    os::noteFailure("GDI: the screen could not be copied: %s",
                    os::systemMessage(GetLastError()).c_str());
    return false;
  }
  // A DIB's 24-bit pels are blue, green, red, as the target's are.
  const std::size_t rowBytes = static_cast<std::size_t>(area.width) * 3;
  for (int y = 0; y < area.height; ++y) {
    std::memcpy(target.topLeft + target.rowStep * y, copy.row(y, area.width), rowBytes);
  }
  return true;
}

}  // namespace

std::unique_ptr<WindowServer> connectGdi() {
  auto server = std::make_unique<GdiServer>();
  if (!server->usable()) {
    os::noteFailure("GDI: this process has no desktop to read");
    return nullptr;
  }
  return server;
}

}  // namespace pm
