// The choice of the captured window: the desktop, the active window, the window under the pointer,
// or a window found by its title in the switch list; then, on request, its interior.
#pragma once

#include "platform/pm/pm.h"
#include "var/var.h"

namespace vesmarin {

// The window that an upper-cased selector names. The keywords are compared case-blind as
// abbreviations, in this order: DESKTOP (the desktop), CURRENT (the active window: 0 when none is),
// FOCUS (the top-level window under the mouse pointer). Any other selector, the empty one included,
// is a title looked up by title2Hwnd; 0 when no window has it.
pm::HWND chooseWindow(pm::WindowSystem& pm, const var& selector);

// The window's client window; else its bottom child; else the window itself.
pm::HWND interiorOf(pm::WindowSystem& pm, pm::HWND window);

// The frame window of the switch-list entry whose title matches, or 0. First an exact pass in list
// order: the first entry whose title compares equal (case-blind var::cmp, so one title may abbreviate
// the other, and two numeric titles match by their integer values). Then, when `partial` is not 0, a
// partial pass from the last entry back: the first entry whose title contains `title` (case-blind;
// an empty title is contained nowhere). The list is read whatever its length.
pm::HWND title2Hwnd(pm::WindowSystem& pm, const var* title, unsigned long partial);

}  // namespace vesmarin
