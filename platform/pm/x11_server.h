// The window server of an X11 display, through Xlib.
#pragma once

#include <memory>

#include "platform/pm/window_server.h"

namespace pm {

// Connects to the display that the DISPLAY environment variable names, on its default screen. Null
// when no display can be reached. The connection closes when the object is destroyed.
//
// How the X11 display appears:
//   - Top-level windows are the children of the root: under a window manager its frames, each
//     holding an application window (the one with WM_STATE).
//   - The active window is _NET_ACTIVE_WINDOW; without a window manager that sets it, the input
//     focus. Either is answered as the top-level window that contains it.
//   - The switch list is _NET_CLIENT_LIST in its own order; without it, the mapped children of the
//     root from the bottom of the stack up. Titles are _NET_WM_NAME (UTF-8), else WM_NAME
//     converted to UTF-8.
//   - A window's area includes its X border.
//   - Pels are read from the root window, that is, as the screen shows them, overlapping windows
//     included. TrueColor screens of any depth give 24-bit pels; colour-mapped screens of up to 8
//     bits give their indices (or, for 24-bit storage, the colours of the default colour map).
//     DirectColor pels are read through their masks alone, without the colour map; colour-mapped
//     screens deeper than 8 bits are not supported (their pels come out black).
//   - The server writes the pels into a shared memory segment of the connection's (MIT-SHM) where
//     it can: a local connection, the extension present, the segment accepted. Otherwise they come
//     in the replies to XGetImage requests. Both give the same pels.
//
// Protocol errors (a window that has gone, for one) make the operation that met them fail; they are
// caught by an error handler installed only while the operation runs, since Xlib's handler is
// process-wide. A connection that breaks makes the operation that meets it and every later one
// fail instead of ending the process (Xlib's I/O error handler is kept quiet while the connection
// is open, and put back when it closes). The server has 5 seconds to answer each request (each
// band of a grab, and the closing too); once they pass, the connection is shut down and so counts
// as broken. A local server that does not answer a first connection within those 5 seconds is not
// connected to at all (null), since Xlib would wait for it without a limit.
std::unique_ptr<WindowServer> connectX11();

}  // namespace pm
