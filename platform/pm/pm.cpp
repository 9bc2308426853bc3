/*
 * Answers Presentation Manager calls from a WindowServer, converting between rows counted from the
 * top of the screen and rows counted from the bottom. A capture selects a bitmap into a memory
 * presentation space and blits from a window's presentation space; GpiBitBlt only records the
 * transfer, and GpiQueryBitmapBits later places it through landingOf and has the server write the
 * pels into the caller's buffer. Handles are keys into three maps and come from one running
 * counter. Objects refer to each other by handle, and both ends of a link are changed together,
 * which lets the release calls refuse an object still in use.
 */
#include "platform/pm/pm.h"

#include <algorithm>

#include "platform/gbm/gbm.h"

namespace pm {

namespace {

// The largest bitmap side: Presentation Manager keeps sizes in signed 16-bit fields.
constexpr long long maxBitmapSide = 32767;

// A half-open interval of integers, clipped step by step.
struct Span {
  long long begin;
  long long end;
  // When the two intervals don't meet, begin ends up at or past end: clipping [0, 10) to [20, 30)
  // leaves [20, 10). size() is negative then, so empty() has to be asked first.
  void clip(long long b, long long e) {
    begin = std::max(begin, b);
    end = std::min(end, e);
  }
  bool empty() const { return begin >= end; }
  long long size() const { return end - begin; }
};

}  // namespace

// HWND_DESKTOP is a fixed handle, while the server has its own id for the root window. This and
// toHwnd swap the two and pass other handles through unchanged.
WindowId WindowSystem::toWindowId(HWND hwnd) const {
  return hwnd == HWND_DESKTOP ? server_.root() : hwnd;
}

HWND WindowSystem::toHwnd(WindowId window) const {
  return window == server_.root() ? HWND_DESKTOP : window;
}

// A presentation space without a window is a memory one, so null means either an unknown handle or
// one from WinGetPS. The pointer leads into a std::map and stays good until this very entry is
// erased.
WindowSystem::PresentationSpace* WindowSystem::memoryPS(HPS hps) {
  auto it = presentationSpaces_.find(hps);
  return it != presentationSpaces_.end() && it->second.window == NULLHANDLE ? &it->second : nullptr;
}

WindowSystem::PresentationSpace* WindowSystem::windowPS(HPS hps) {
  auto it = presentationSpaces_.find(hps);
  return it != presentationSpaces_.end() && it->second.window != NULLHANDLE ? &it->second : nullptr;
}

HWND WindowSystem::WinQueryFocus(HWND hwndDesktop) {
  if (hwndDesktop != HWND_DESKTOP) return NULLHANDLE;
  const WindowId active = server_.activeTopLevel();
  return active == 0 ? NULLHANDLE : toHwnd(active);
}

bool WindowSystem::WinQueryPointerPos(HWND hwndDesktop, POINTL* pptl) {
  if (hwndDesktop != HWND_DESKTOP) return false;
  const auto at = server_.pointer();
  if (!at) return false;
  pptl->x = at->x;
  // On a screen 1080 rows high, the server's row 0 becomes y 1079 and its row 1079 becomes y 0.
  pptl->y = server_.screenHeight() - 1 - at->y;
  return true;
}

HWND WindowSystem::WinWindowFromPoint(HWND hwndParent, const POINTL* pptl, bool fChildren) {
  if (hwndParent != HWND_DESKTOP || fChildren) return NULLHANDLE;
  const long long x = pptl->x;
  // 1LL makes the subtraction 64-bit, since a pptl->y near the lowest 32-bit value would overflow
  // an int. The range check below has to come before the casts to int.
  const long long y = server_.screenHeight() - 1LL - pptl->y;
  if (x < 0 || y < 0 || x >= server_.screenWidth() || y >= server_.screenHeight()) return NULLHANDLE;
  const WindowId child = server_.topLevelAt({static_cast<int>(x), static_cast<int>(y)});
  return child == 0 ? HWND_DESKTOP : toHwnd(child);
}

HWND WindowSystem::WinWindowFromID(HWND hwndParent, std::uint32_t id) {
  if (id != FID_CLIENT || hwndParent == NULLHANDLE) return NULLHANDLE;
  const WindowId client = server_.clientOf(toWindowId(hwndParent));
  return client == 0 ? NULLHANDLE : toHwnd(client);
}

HWND WindowSystem::WinQueryWindow(HWND hwnd, std::int32_t cmd) {
  if (cmd != QW_BOTTOM || hwnd == NULLHANDLE) return NULLHANDLE;
  const WindowId child = server_.lowestChild(toWindowId(hwnd));
  return child == 0 ? NULLHANDLE : toHwnd(child);
}

std::vector<SWENTRY> WindowSystem::WinQuerySwitchList(HAB) {
  std::vector<SWENTRY> entries;
  // The loop keeps the returned temporary list alive, so the titles can be moved out of it instead
  // of copied.
  for (auto& window : server_.switchList())
    entries.push_back({toHwnd(window.frame), std::move(window.title)});
  return entries;
}

bool WindowSystem::WinQueryWindowPos(HWND hwnd, SWP* pswp) {
  if (hwnd == NULLHANDLE) return false;
  const auto placement = server_.placement(toWindowId(hwnd));
  if (!placement) return false;
  const ScreenRect& outer = placement->outer;
  *pswp = SWP{};
  pswp->cx = outer.width;
  pswp->cy = outer.height;
  pswp->x = outer.x;
  // What remains below the window's bottom edge: on a screen 1080 high, a window at row 100 and
  // 300 high gets 1080 - 400 = 680. A window that hangs off the bottom gets a negative y.
  pswp->y = server_.screenHeight() - (outer.y + outer.height);
  pswp->hwnd = hwnd;
  return true;
}

bool WindowSystem::WinIsWindow(HAB, HWND hwnd) {
  return hwnd != NULLHANDLE && server_.placement(toWindowId(hwnd)).has_value();
}

HDC WindowSystem::DevOpenDC(HAB, std::int32_t lType, const char*, std::int32_t,
                            const DEVOPENSTRUC*, HDC) {
  // DEV_ERROR has the same value as NULLHANDLE, 0, so a failed open also reads as a null handle.
  if (lType != OD_MEMORY) return DEV_ERROR;
  const HDC hdc = newHandle();
  deviceContexts_[hdc] = DeviceContext{};
  return hdc;
}

HPS WindowSystem::GpiCreatePS(HAB, HDC hdc, const SIZEL*, std::uint32_t flOptions) {
  PresentationSpace ps;
  // Without GPIA_ASSOC, hdc is ignored and GpiAssociate can supply a device context later. With
  // it, the context must exist and be free, because it serves one presentation space at a time.
  if (flOptions & GPIA_ASSOC) {
    auto dc = deviceContexts_.find(hdc);
    if (dc == deviceContexts_.end() || dc->second.associated != NULLHANDLE) return NULLHANDLE;
    ps.dc = hdc;
  }
  const HPS hps = newHandle();
  presentationSpaces_[hps] = ps;
  if (ps.dc != NULLHANDLE) deviceContexts_[hdc].associated = hps;
  return hps;
}

bool WindowSystem::GpiQueryDeviceBitmapFormats(HPS hps, std::int32_t lCount, std::int32_t* alArray) {
  if (memoryPS(hps) == nullptr || lCount < 2) return false;
  // Pairs after the first read as (0, 0): with lCount 4 on a 24-bit screen the array becomes 1,
  // 24, 0, 0.
  std::fill(alArray, alArray + lCount, 0);
  alArray[0] = 1;
  alArray[1] = server_.format().bitsPerPel;
  return true;
}

HBITMAP WindowSystem::GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2* pbmpNew, std::uint32_t,
                                      const std::uint8_t* pbInitData, const BITMAPINFO2*) {
  if (memoryPS(hps) == nullptr || pbInitData != nullptr) return NULLHANDLE;
  const int bitCount = pbmpNew->cBitCount;
  const bool formatKnown = bitCount == 24 || (bitCount == 8 && server_.format().indexed);
  // cx and cy are unsigned fields: a negative size arrives as a huge one.
  if (!formatKnown || pbmpNew->cPlanes != 1 || pbmpNew->cx < 1 || pbmpNew->cy < 1 ||
      pbmpNew->cx > maxBitmapSide || pbmpNew->cy > maxBitmapSide)
    return NULLHANDLE;
  const HBITMAP hbm = newHandle();
  // The new entry has a size and a depth but no pels and no transfers; until something is blitted
  // into it, a query of its bits answers black.
  Bitmap& bitmap = bitmaps_[hbm];
  bitmap.width = static_cast<int>(pbmpNew->cx);
  bitmap.height = static_cast<int>(pbmpNew->cy);
  bitmap.bitCount = bitCount;
  return hbm;
}

HBITMAP WindowSystem::GpiSetBitmap(HPS hps, HBITMAP hbm) {
  PresentationSpace* ps = memoryPS(hps);
  if (ps == nullptr) return HBM_ERROR;
  if (hbm != NULLHANDLE) {
    // Checked before anything changes, so a refused call leaves the old selection in place. A
    // bitmap may be selected again into the space that already holds it.
    auto it = bitmaps_.find(hbm);
    if (it == bitmaps_.end() || (it->second.selectedIn != NULLHANDLE && it->second.selectedIn != hps))
      return HBM_ERROR;
    it->second.selectedIn = hps;
  }
  const HBITMAP previous = ps->bitmap;
  // The comparison with hbm matters when the same bitmap is selected again: without it the mark
  // set just above would be cleared, and GpiDeleteBitmap would let go of a bitmap still in use.
  if (previous != NULLHANDLE && previous != hbm) bitmaps_[previous].selectedIn = NULLHANDLE;
  ps->bitmap = hbm;
  return previous;
}

HPS WindowSystem::WinGetPS(HWND hwnd) {
  if (!WinIsWindow(NULLHANDLE, hwnd)) return NULLHANDLE;
  const HPS hps = newHandle();
  presentationSpaces_[hps] = PresentationSpace{.window = hwnd};
  return hps;
}

std::int32_t WindowSystem::GpiBitBlt(HPS hpsTarget, HPS hpsSource, std::int32_t lCount,
                                     const POINTL* aptlPoints, std::int32_t lRop, std::uint32_t) {
  const PresentationSpace* target = memoryPS(hpsTarget);
  const PresentationSpace* source = windowPS(hpsSource);
  if (target == nullptr || source == nullptr || target->bitmap == NULLHANDLE || lCount != 3 ||
      lRop != ROP_SRCCOPY || !WinIsWindow(NULLHANDLE, source->window))
    return GPI_ERROR;
  // The transfer stores the window, not the source presentation space, so that space may be
  // released before the bits are queried. The window itself must still exist then, as landingOf
  // looks it up again.
  bitmaps_[target->bitmap].transfers.push_back(
      {source->window, aptlPoints[0], aptlPoints[1], aptlPoints[2]});
  return GPI_OK;
}

std::optional<WindowSystem::Landing> WindowSystem::landingOf(const Transfer& transfer,
                                                             const Bitmap& bitmap,
                                                             std::int32_t firstScan,
                                                             std::int32_t scans) {
  const auto placement = server_.placement(toWindowId(transfer.window));
  if (!placement) return std::nullopt;
  // An empty landing is not a failure: GpiQueryBitmapBits skips it, whereas nullopt makes the
  // whole query fail.
  const Landing nothing{{0, 0, 0, 0}, 0, 0};
  if (!placement->viewable) return nothing;

  // Bitmap pel (tx, ty) receives window pel (tx + dx, ty + dy); window pel (wx, wy) lies at screen
  // column outer.x + wx and row outer.y + outer.height - 1 - wy. Both axes are clipped to the target
  // rectangle, the scan lines asked for, the window and the screen; 64-bit arithmetic keeps any
  // 32-bit point safe.
  const POINTL& lowerLeft = transfer.targetLowerLeft;
  const POINTL& upperRight = transfer.targetUpperRight;
  const ScreenRect& outer = placement->outer;
  // Copying from window pel (50, 20) to bitmap pel (0, 0) gives dx = 50 and dy = 20.
  const long long dx = static_cast<long long>(transfer.sourceLowerLeft.x) - lowerLeft.x;
  const long long dy = static_cast<long long>(transfer.sourceLowerLeft.y) - lowerLeft.y;
  const long long windowTop = static_cast<long long>(outer.y) + outer.height;

  Span columns{lowerLeft.x, upperRight.x};
  // Each limit is expressed in bitmap columns, hence the shifts by dx. For a window 400 wide at
  // outer.x = -30, dx = 0, a bitmap 400 wide and a screen 1920 wide, the screen allows [30, 1950),
  // which leaves columns [30, 400).
  columns.clip(0, bitmap.width);
  columns.clip(-dx, outer.width - dx);
  columns.clip(-outer.x - dx, server_.screenWidth() - outer.x - dx);
  Span rows{lowerLeft.y, upperRight.y};
  // GpiQueryBitmapBits has already clamped the scan lines to the bitmap's height, so no separate
  // clip to that height is needed.
  rows.clip(firstScan, static_cast<long long>(firstScan) + scans);
  rows.clip(-dy, outer.height - dy);
  // Follows from asking that screen row windowTop - 1 - dy - ty lie between 0 and the screen
  // height. With windowTop = 1100, a screen 1080 high and dy = 0, the lowest 20 scan lines drop
  // out.
  rows.clip(windowTop - server_.screenHeight() - dy, windowTop - dy);
  if (columns.empty() || rows.empty()) return nothing;

  // The highest scan line is the topmost screen row. With windowTop = 400, dy = 0 and rows [0,
  // 300), topScan is 299 and the area starts at screen row 400 - 1 - 299 = 100.
  const long long topScan = rows.end - 1;
  return Landing{{static_cast<int>(outer.x + columns.begin + dx),
                  static_cast<int>(windowTop - 1 - (topScan + dy)),
                  static_cast<int>(columns.size()), static_cast<int>(rows.size())},
                 columns.begin, topScan};
}

std::int32_t WindowSystem::GpiQueryBitmapBits(HPS hps, std::int32_t lScanStart, std::int32_t lScans,
                                              std::uint8_t* pbBuffer, BITMAPINFO2* pbmiInfoTable) {
  const PresentationSpace* ps = memoryPS(hps);
  if (ps == nullptr || ps->bitmap == NULLHANDLE || lScanStart < 0 || lScans < 0)
    return GPI_ALTERROR;
  const Bitmap& bitmap = bitmaps_[ps->bitmap];
  if (pbmiInfoTable->hdr.cBitCount != bitmap.bitCount) return GPI_ALTERROR;
  // Asking beyond the top row is no error, only cut short: for a height of 100, a start of 90 and
  // 20 lines, 10 lines are copied. The earlier check for a negative lScans keeps the clamp's
  // bounds in order.
  const std::int32_t scans = std::clamp(bitmap.height - lScanStart, 0, lScans);
  if (scans == 0) return 0;

  // All transfers are placed before the buffer is touched, so a window found gone at this point
  // leaves the caller's array as it was.
  std::vector<Landing> landings;
  for (const Transfer& transfer : bitmap.transfers) {
    const auto landing = landingOf(transfer, bitmap, lScanStart, scans);
    if (!landing) return GPI_ALTERROR;
    landings.push_back(*landing);
  }
  // Black first, unless a transfer covers every pel asked for; then only the padding at the end of
  // each row is set, to zero.
  const std::size_t stride = gbmRowStride(bitmap.width, bitmap.bitCount);
  const int bytesPerPel = bitmap.bitCount / 8;
  // Only one transfer that fills everything counts. Two halves that cover the area together still
  // get the black fill first, which costs time but doesn't change the pels.
  const bool covered = std::any_of(landings.begin(), landings.end(), [&](const Landing& l) {
    return l.area.width == bitmap.width && l.area.height == scans;
  });
  if (covered) {
    const std::size_t pelBytes = static_cast<std::size_t>(bitmap.width) * bytesPerPel;
    // At 24 bits and a width of 5, a row has 15 bytes of pels in a stride of 16, so one byte is
    // cleared. Rows without padding end the loop at once.
    for (std::int32_t row = 0; row < scans && pelBytes < stride; ++row)
      std::fill(pbBuffer + row * stride + pelBytes, pbBuffer + (row + 1) * stride, 0);
  } else {
    const std::uint8_t black = bitmap.bitCount == 8 ? server_.blackIndex() : 0;
    std::fill_n(pbBuffer, stride * scans, black);
  }
  // Transfers are read in the order they were made, so where two overlap the later one wins.
  for (const Landing& l : landings) {
    if (l.area.width == 0) continue;
    // The buffer's first row is lScanStart, not the bitmap's row 0. The area's top row goes to
    // topScan, and the negative stride takes the following rows down towards the buffer's start.
    const PelTarget into{pbBuffer + (l.topScan - lScanStart) * stride + l.column * bytesPerPel,
                         -static_cast<std::ptrdiff_t>(stride), bitmap.bitCount};
    if (!server_.grab(l.area, into)) return GPI_ALTERROR;
  }
  if (bitmap.bitCount == 8) {
    const ColorTable colors = server_.colorTable();
    for (std::size_t i = 0; i < colors.size(); ++i)
      pbmiInfoTable->argbColor[i] = RGB2{colors[i].blue, colors[i].green, colors[i].red, 0};
  }
  return scans;
}

bool WindowSystem::GpiDeleteBitmap(HBITMAP hbm) {
  auto it = bitmaps_.find(hbm);
  // Deleting a selected bitmap would leave its handle in a presentation space, and the lookups
  // with [] would then quietly create an empty bitmap under it.
  if (it == bitmaps_.end() || it->second.selectedIn != NULLHANDLE) return false;
  bitmaps_.erase(it);
  return true;
}

// Takes window presentation spaces only; GpiDestroyPS takes the memory ones, and each refuses the
// other kind.
bool WindowSystem::WinReleasePS(HPS hps) {
  if (windowPS(hps) == nullptr) return false;
  presentationSpaces_.erase(hps);
  return true;
}

bool WindowSystem::GpiAssociate(HPS hps, HDC hdc) {
  PresentationSpace* ps = memoryPS(hps);
  if (ps == nullptr) return false;
  // Dissociating succeeds even when there is no device context. To associate, both sides must be
  // free: a space that has a context must give it up first, even to be given the same one again.
  if (hdc == NULLHANDLE) {
    if (ps->dc != NULLHANDLE) deviceContexts_[ps->dc].associated = NULLHANDLE;
    ps->dc = NULLHANDLE;
    return true;
  }
  auto dc = deviceContexts_.find(hdc);
  if (ps->dc != NULLHANDLE || dc == deviceContexts_.end() || dc->second.associated != NULLHANDLE)
    return false;
  dc->second.associated = hps;
  ps->dc = hdc;
  return true;
}

bool WindowSystem::GpiDestroyPS(HPS hps) {
  const PresentationSpace* ps = memoryPS(hps);
  // Erasing the space clears neither associated nor selectedIn, so with a link left the device
  // context could never be closed or the bitmap never deleted.
  if (ps == nullptr || ps->dc != NULLHANDLE || ps->bitmap != NULLHANDLE) return false;
  presentationSpaces_.erase(hps);
  return true;
}

std::int32_t WindowSystem::DevCloseDC(HDC hdc) {
  auto dc = deviceContexts_.find(hdc);
  if (dc == deviceContexts_.end() || dc->second.associated != NULLHANDLE) return DEV_ERROR;
  deviceContexts_.erase(dc);
  return DEV_OK;
}

}  // namespace pm
