// The window server of the desktop that the process runs on, chosen anew for every connection.
#pragma once

#include <memory>

#include "platform/pm/window_server.h"

namespace pm {

// A Wayland compositor when WAYLAND_DISPLAY names one that offers a way to read the screen
// (connectWayland); otherwise the X display that DISPLAY names (connectX11), which on a Wayland
// desktop is Xwayland and shows X clients alone; null when neither can be reached. A process run
// with WAYLAND_DISPLAY unset or empty uses X11.
std::unique_ptr<WindowServer> connectWindowServer();

}  // namespace pm
