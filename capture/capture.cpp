#include "capture/capture.h"

#include <cstdint>

#include "capture/output.h"
#include "capture/result_codes.h"
#include "capture/window_choice.h"
#include "platform/gbm/gbm.h"
#include "platform/gbmhelp/buffer.h"
#include "platform/gbmhelp/gbmfile.h"
#include "platform/os/failure.h"
#include "platform/pm/connect.h"

namespace vesmarin {

using pm::HWND;
using pm::NULLHANDLE;

namespace {

void notFound(const var& selector, var& result) {
  result.cpy(selector).cat(var(capture_result::windowNotFound));
}

// Notes why no window answered the selector.
void noteNoWindow(const var& selector) {
  if (selector.cmp("CURRENT", false) == 0) {
    os::noteFailure("CURRENT: no window is active");
  } else if (selector.cmp("FOCUS", false) == 0) {
    os::noteFailure("FOCUS: no window is under the pointer");
  } else {
    os::noteFailure("no window has a title that holds \"%s\"", static_cast<const char*>(selector));
  }
}

// The window-system objects of one grab. Whatever of them exists is released when the grab ends,
// in this order: the previous bitmap put back, the bitmap deleted, the window's presentation space
// released, the memory presentation space dissociated from its device context and destroyed, the
// device context closed.
struct GrabObjects {
  explicit GrabObjects(pm::WindowSystem& windowSystem) : pm(windowSystem) {}
  GrabObjects(const GrabObjects&) = delete;
  GrabObjects& operator=(const GrabObjects&) = delete;
  ~GrabObjects() {
    if (bitmapSelected) pm.GpiSetBitmap(memoryPS, previousBitmap);
    if (bitmap != NULLHANDLE) pm.GpiDeleteBitmap(bitmap);
    if (windowPS != NULLHANDLE) pm.WinReleasePS(windowPS);
    if (memoryPS != NULLHANDLE) {
      pm.GpiAssociate(memoryPS, NULLHANDLE);
      pm.GpiDestroyPS(memoryPS);
    }
    if (dc != NULLHANDLE) pm.DevCloseDC(dc);
  }

  pm::WindowSystem& pm;
  pm::HDC dc = NULLHANDLE;
  pm::HPS memoryPS = NULLHANDLE;
  pm::HBITMAP bitmap = NULLHANDLE;
  pm::HBITMAP previousBitmap = NULLHANDLE;
  bool bitmapSelected = false;
  pm::HPS windowPS = NULLHANDLE;
};

// A bitmap side for the header: the size when it is a positive 32-bit value, else 0, which no bitmap
// has. Sizes are computed in 64 bits, so that no rectangle wraps around to a small one.
std::uint32_t bitmapSide(std::int64_t size) {
  return size >= 1 && size <= INT32_MAX ? static_cast<std::uint32_t>(size) : 0;
}

// The bit count of the capture: a colour-mapped screen gives its indices, every other screen 24-bit
// pels, also one of 15 or 16 bits that no image writer would store as they are.
std::uint16_t captureBitCount(std::int32_t deviceBits) {
  return static_cast<std::uint16_t>(deviceBits > 8 ? 24 : deviceBits);
}

// The image-file header and palette of a capture from its bitmap header and colour table.
void describeImage(const pm::BITMAPINFO2& info, GBM& header, GBMRGB (&palette)[256]) {
  header.w = static_cast<std::int32_t>(info.hdr.cx);
  header.h = static_cast<std::int32_t>(info.hdr.cy);
  header.bpp = info.hdr.cBitCount;
  for (int i = 0; i < 256; ++i) {
    const pm::RGB2& c = info.argbColor[i];
    palette[i] = GBMRGB{c.bBlue, c.bGreen, c.bRed};
  }
}

// Reads the pels of `window` (or of the request's rectangle of it) into a bitmap and writes them to
// the target file.
void grabAndWrite(pm::WindowSystem& pm, const CaptureRequest& request, HWND window, var& result) {
  // Size of the capture.
  std::int64_t width = 0;
  std::int64_t height = 0;
  pm::POINTL sourceOrigin{0, 0};
  if (request.rectangleInForce) {
    const pm::RECTL& r = request.rectangle;
    width = std::int64_t{r.xRight} - r.xLeft + 1;
    height = std::int64_t{r.yTop} - r.yBottom + 1;
    sourceOrigin = {r.xLeft, r.yBottom};
  } else {
    pm::SWP swp{};
    if (!pm.WinQueryWindowPos(window, &swp)) {
      os::noteFailure("the window went away");
      return notFound(request.selector, result);
    }
    width = swp.cx;
    height = swp.cy;
  }

  // A memory device context compatible with the screen, its presentation space, and a bitmap in
  // the screen's format.
  GrabObjects objects(pm);
  const pm::DEVOPENSTRUC openData{"Display", nullptr, nullptr, nullptr};
  objects.dc = pm.DevOpenDC(NULLHANDLE, pm::OD_MEMORY, "*", 4, &openData, NULLHANDLE);
  const pm::SIZEL pageSize{0, 0};
  objects.memoryPS = pm.GpiCreatePS(NULLHANDLE, objects.dc, &pageSize,
                                    pm::PU_PELS | pm::GPIT_MICRO | pm::GPIA_ASSOC);
  std::int32_t formats[2] = {0, 0};
  pm.GpiQueryDeviceBitmapFormats(objects.memoryPS, 2, formats);

  pm::BITMAPINFO2 info{};
  info.hdr.cbFix = sizeof info.hdr;
  info.hdr.cx = bitmapSide(width);
  info.hdr.cy = bitmapSide(height);
  info.hdr.cPlanes = static_cast<std::uint16_t>(formats[0]);
  info.hdr.cBitCount = captureBitCount(formats[1]);
  objects.bitmap = pm.GpiCreateBitmap(objects.memoryPS, &info.hdr, 0, nullptr, nullptr);
  if (objects.bitmap == NULLHANDLE) {
    os::noteFailure("no bitmap of %lld x %lld pels: a side below 1 or beyond 32767",
                    static_cast<long long>(width), static_cast<long long>(height));
    result = capture_result::noBitmap;
    return;
  }
  objects.previousBitmap = pm.GpiSetBitmap(objects.memoryPS, objects.bitmap);
  objects.bitmapSelected = objects.previousBitmap != pm::HBM_ERROR;

  const pm::POINTL points[3] = {{0, 0},
                                {static_cast<std::int32_t>(info.hdr.cx),
                                 static_cast<std::int32_t>(info.hdr.cy)},
                                sourceOrigin};

  // The window must (still) exist; the desktop always does.
  if (!pm.WinIsWindow(NULLHANDLE, window) && window != pm::HWND_DESKTOP) {
    os::noteFailure("the window went away");
    return notFound(request.selector, result);
  }
  objects.windowPS = pm.WinGetPS(window);
  // A window that goes away from here on can't be read either.
  if (pm.GpiBitBlt(objects.memoryPS, objects.windowPS, 3, points, pm::ROP_SRCCOPY, pm::BBO_IGNORE) !=
      pm::GPI_OK) {
    os::noteFailure("the screen could not be read");
    return notFound(request.selector, result);
  }

  // The pel array, rows padded to 4 bytes, read back from the bitmap.
  const gbmhelp::GbmSession gbm;
  gbmhelp::Buffer<std::uint8_t> pels;
  if (!pels.allocateRowsUninitialised(gbmRowStride(info.hdr.cx, info.hdr.cBitCount), info.hdr.cy)) {
    os::noteFailure("no memory for the pels");
    result = capture_result::noMemory;
    return;
  }
  // The screen is read here.
  const auto scans = static_cast<std::int32_t>(info.hdr.cy);
  if (pm.GpiQueryBitmapBits(objects.memoryPS, 0, scans, pels.data(), &info) != scans) {
    os::noteFailure("the screen could not be read");
    return notFound(request.selector, result);
  }

  GBM header{};
  GBMRGB palette[256];
  describeImage(info, header, palette);
  result = writeCapture(request.target, header, palette, pels.data());
}

}  // namespace

void captureWindow(pm::WindowSystem& pm, const CaptureRequest& request, var& result) {
  HWND window = chooseWindow(pm, request.selector);
  if (window == NULLHANDLE) {
    noteNoWindow(request.selector);
    return notFound(request.selector, result);
  }
  if (request.interior) window = interiorOf(pm, window);
  grabAndWrite(pm, request, window, result);
}

void capture(const rexxapi::Arguments& args, var& result) {
  const CaptureRequest request = readCaptureRequest(args);
  if (const auto server = pm::connectWindowServer()) {
    pm::WindowSystem pm(*server);
    captureWindow(pm, request, result);
  } else {
    os::noteFailure("no desktop could be reached");
    notFound(request.selector, result);
  }
  if (result != capture_result::written) os::traceFailure("tiloCapture", request.target, result);
}

}  // namespace vesmarin
