// tiloCapture: copies the pels of the desktop, of a window, of its interior, or of a rectangle of
// one of them into an image file.
//
//   rc = tiloCapture( window, [area | left, bottom, right, top], target )
//
//   window   "DESKTOP", "CURRENT" (the active window), "FOCUS" (the window under the mouse pointer),
//            each case-blind and abbreviable ('d', 'Desk', 'c', 'f'), or a window title, whole or
//            partial, in any letter case.
//   area     "INTERIOR" (abbreviable: the client window inside the frame) or anything else (the
//            whole window); or an integer: the left edge of a rectangle.
//   left, bottom, right, top
//            a rectangle in pels of the window, origin at its lower left corner, both edges inside;
//            in force when the third, fourth or fifth argument is an integer. An edge left out
//            counts as 0. Pels of the rectangle outside the window or off the screen come out black.
//   target   the last argument when there are two or more: the image file, its format following
//            from its extension; ".bmp" is appended when the name has none; "temporary.bmp" when it
//            is left out or empty.
//
// Result (named in capture/result_codes.h): "0" written; "<WINDOW> not found." (the upper-cased
// selector) when no window has the title, when the chosen window does not exist (no active window, a
// window that has gone) or no display can be reached; "12" when the capture's bitmap can't be made (a
// rectangle of width or height below 1 or above 32767); "8" no memory for the pels; "11" no image
// format for the target's name; "29" the target can't be created or written.
#pragma once

#include "capture/request.h"
#include "platform/pm/pm.h"
#include "platform/rexx/arguments.h"
#include "var/var.h"

namespace vesmarin {

// tiloCapture( window, [area | left, bottom, right, top], target ) over the desktop's window server
// (a Wayland compositor or an X display, see platform/pm/connect.h), connected for this call only.
void capture(const rexxapi::Arguments& args, var& result);

// The capture of a request through the given window operations. Every object it makes there is
// released before it returns.
void captureWindow(pm::WindowSystem& pm, const CaptureRequest& request, var& result);

}  // namespace vesmarin
