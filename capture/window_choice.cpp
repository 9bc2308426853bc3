/*
 * Resolves a selector to a window handle by keyword, pointer position or title, and steps from a
 * window to its interior; a failed lookup yields NULLHANDLE.
 */
#include "capture/window_choice.h"

namespace vesmarin {

using pm::HWND;
using pm::HWND_DESKTOP;
using pm::NULLHANDLE;

namespace {

HWND windowUnderPointer(pm::WindowSystem& pm) {
  pm::POINTL pointer{};
  if (!pm.WinQueryPointerPos(HWND_DESKTOP, &pointer)) return NULLHANDLE;
  return pm.WinWindowFromPoint(HWND_DESKTOP, &pointer, false);
}

}  // namespace

HWND chooseWindow(pm::WindowSystem& pm, const var& selector) {
  // Keywords come before titles, so "DESK" gives the desktop even if a window is titled "Desk".
  if (selector.cmp("DESKTOP", false) == 0) return HWND_DESKTOP;
  if (selector.cmp("CURRENT", false) == 0) return pm.WinQueryFocus(HWND_DESKTOP);
  if (selector.cmp("FOCUS", false) == 0) return windowUnderPointer(pm);
  return title2Hwnd(pm, &selector, 1);
}

HWND interiorOf(pm::WindowSystem& pm, HWND window) {
  if (const HWND client = pm.WinWindowFromID(window, pm::FID_CLIENT)) return client;
  if (const HWND bottom = pm.WinQueryWindow(window, pm::QW_BOTTOM)) return bottom;
  return window;
}

HWND title2Hwnd(pm::WindowSystem& pm, const var* title, unsigned long partial) {
  const std::vector<pm::SWENTRY> entries = pm.WinQuerySwitchList(NULLHANDLE);
  // Runs through the whole list first, so an equal title beats any partial match.
  for (const pm::SWENTRY& entry : entries) {
    if (title->cmp(entry.szSwtitle.c_str(), false) == 0) return entry.hwnd;
  }
  if (partial != 0) {
    // With "My Editor" listed before "Old Editor", "EDITOR" finds the latter.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      if (title->isWithin(entry->szSwtitle.c_str(), 0, false) > 0) return entry->hwnd;
    }
  }
  return NULLHANDLE;
}

}  // namespace vesmarin
