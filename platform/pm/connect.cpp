/*
 * Tries Wayland first and falls back to X11 when that yields no connection.
 */
#include "platform/pm/connect.h"

#include "platform/pm/wayland_server.h"
#include "platform/pm/x11_server.h"

namespace pm {

std::unique_ptr<WindowServer> connectWindowServer() {
  if (auto wayland = connectWayland()) return wayland;
  return connectX11();
}

}  // namespace pm
