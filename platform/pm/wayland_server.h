// The window server of a Wayland desktop, seen through what its compositor offers to clients.
#pragma once

#include <memory>

#include "platform/pm/window_server.h"

namespace pm {

// Connects to the compositor that WAYLAND_DISPLAY names (unset or empty: none is tried). Null when
// no compositor can be reached or it offers no way to read the screen; the connection closes when
// the object is destroyed.
//
// Compositors with the wlroots screen-copy protocol (zwlr_screencopy_manager_v1: sway and the other
// wlroots desktops):
//   - The screen is every output as the compositor lays them out (xdg-output's logical positions
//     and sizes), from the upper left corner of the box that holds them all; pels of that box that
//     no output shows are black. Each output is read once per grab, without the cursor; an output
//     that the compositor scales is sampled at the nearest pel, one that it rotates or flips is
//     turned back.
//   - The switch list is the toplevels of the foreign-toplevel protocol
//     (zwlr_foreign_toplevel_manager_v1) in the compositor's order, with their titles; the active
//     window is the toplevel in the activated state.
//   - Where windows lie only the compositor's own interface tells: sway's IPC socket (SWAYSOCK).
//     A window's frame is its border with the title bar above it; its client window (clientOf) the
//     application's surface alone. A window is viewable when it is on a visible workspace and not
//     hidden behind a tab. Without the socket, or for a toplevel that the socket does not show,
//     windows have no placement.
//   - There is no pointer position and no child window.
// Compositors without it (GNOME, KDE) are read through the desktop portal (portal_server.h), when
// the session bus has one.
std::unique_ptr<WindowServer> connectWayland();

}  // namespace pm
