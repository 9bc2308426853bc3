// The desktop as the desktop portal shows it: org.freedesktop.portal.Screenshot on the session bus,
// for compositors that offer clients no screen-copy protocol (GNOME, KDE).
#pragma once

#include <memory>

#include "platform/pm/window_server.h"

namespace pm {

// Connects to the session bus (DBUS_SESSION_BUS_ADDRESS, else the bus socket in XDG_RUNTIME_DIR);
// null when there is none or no portal runs or can be started on it.
//
//   - The screen is the screenshot that the portal takes, non-interactively, when the desktop's
//     size or pels are first asked for: one per connection. The portal saves it to a file, which is
//     read and then deleted.
//   - A screenshot that the portal refuses, that the user cancels, that does not come within a
//     minute or can't be read leaves the desktop without a placement and every grab failing: no
//     image is made of it.
//   - The portal names no windows: the switch list is empty, and there is no active window, no
//     pointer position and no window at any point.
std::unique_ptr<WindowServer> connectPortal();

}  // namespace pm
