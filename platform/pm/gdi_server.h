// The window server of the Windows desktop, through the window manager's functions (user32) and
// GDI.
#pragma once

#include <memory>

#include "platform/pm/window_server.h"

namespace pm {

// The desktop of the session the process runs in; null when the process has no desktop to read
// (a service without one). Every answer is in the screen's own pels: the calling thread is made
// aware of every monitor's DPI while the object lives, so that neither coordinates nor pels are
// scaled for it.
//
// How the Windows desktop appears:
//   - The screen is the virtual screen, the box around every monitor; its upper left corner is
//     pel (0, 0) here, wherever the primary monitor lies in it. Pels of the box that no monitor
//     shows come out black.
//   - Top-level windows are the desktop window's children. Each has its client area, its
//     interior without the frame, title bar, menu and scroll bars, as a window of its own: the
//     application window of the frame.
//   - The active window is the foreground window, answered as the top-level window that holds it.
//   - The window under the pointer is the top-level window that holds the one WindowFromPoint
//     finds (hidden, disabled and transparent windows let the point through).
//   - The switch list is the visible top-level windows with a title that are no tool windows, in
//     stacking order from the bottom up, as the X11 list without a window manager's. Titles are in
//     the process's active code page, as the interpreter's strings are.
//   - A window's area is its frame as the desktop composes it (the visible frame, without the
//     invisible borders for resizing, where the desktop window manager tells it; otherwise the
//     window rectangle). A minimised or hidden window is not viewable.
//   - Pels are read from the screen, as it shows them, overlapping windows included, always as
//     24-bit colour.
std::unique_ptr<WindowServer> connectGdi();

}  // namespace pm
