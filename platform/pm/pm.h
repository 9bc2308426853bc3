// The Presentation Manager operations that the capture uses: window queries, the switch list, and the
// memory device context, presentation space, bitmap and bit-block transfer with which a window's pels
// are read. They keep Presentation Manager's names, arguments and coordinates: a window's pels are
// addressed from its lower left corner, and bitmaps hold their rows from the bottom up. Underneath, a
// WindowServer (the X server, or a fake in tests) does the work; the conversion of coordinates
// happens here.
//
// One WindowSystem serves one capture. Device contexts, presentation spaces and bitmaps are handles
// into objects that it owns; releasing them follows Presentation Manager's rules, so a release that
// comes out of order fails:
//   - a bitmap can't be deleted while a presentation space holds it (GpiSetBitmap it out first);
//   - a memory presentation space can't be destroyed while it holds a bitmap or is associated with a
//     device context (GpiAssociate with NULLHANDLE first);
//   - a device context can't be closed while a presentation space is associated with it.
// Whatever is still open when the WindowSystem ends is freed with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/pm/window_server.h"

namespace pm {

using HWND = std::uint32_t;
using HAB = std::uint32_t;
using HDC = std::uint32_t;
using HPS = std::uint32_t;
using HBITMAP = std::uint32_t;

inline constexpr std::uint32_t NULLHANDLE = 0;
inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HBITMAP HBM_ERROR = 0xFFFFFFFF;

inline constexpr std::uint32_t FID_CLIENT = 0x8008;
inline constexpr std::int32_t QW_BOTTOM = 3;

inline constexpr std::int32_t OD_MEMORY = 8;
inline constexpr std::uint32_t PU_PELS = 0x0008;
inline constexpr std::uint32_t GPIT_MICRO = 0x1000;
inline constexpr std::uint32_t GPIA_ASSOC = 0x4000;
inline constexpr std::int32_t ROP_SRCCOPY = 0xCC;
inline constexpr std::uint32_t BBO_IGNORE = 2;

inline constexpr std::int32_t GPI_ERROR = 0;
inline constexpr std::int32_t GPI_OK = 1;
inline constexpr std::int32_t GPI_ALTERROR = -1;
inline constexpr std::int32_t DEV_ERROR = 0;
inline constexpr std::int32_t DEV_OK = 1;

struct POINTL {
  std::int32_t x;
  std::int32_t y;
};

struct SIZEL {
  std::int32_t cx;
  std::int32_t cy;
};

// Left, bottom, right and top edge; both edges of each pair lie inside the rectangle.
struct RECTL {
  std::int32_t xLeft;
  std::int32_t yBottom;
  std::int32_t xRight;
  std::int32_t yTop;
};

// A window's position and size; x and y are its lower left corner in desktop coordinates.
struct SWP {
  std::uint32_t fl;
  std::int32_t cy;
  std::int32_t cx;
  std::int32_t y;
  std::int32_t x;
  HWND hwndInsertBehind;
  HWND hwnd;
};

struct DEVOPENSTRUC {
  const char* pszLogAddress;
  const char* pszDriverName;
  const void* pdriv;
  const char* pszDataType;
};

// The full 64-byte bitmap header.
struct BITMAPINFOHEADER2 {
  std::uint32_t cbFix;
  std::uint32_t cx;
  std::uint32_t cy;
  std::uint16_t cPlanes;
  std::uint16_t cBitCount;
  std::uint32_t ulCompression;
  std::uint32_t cbImage;
  std::uint32_t cxResolution;
  std::uint32_t cyResolution;
  std::uint32_t cclrUsed;
  std::uint32_t cclrImportant;
  std::uint16_t usUnits;
  std::uint16_t usReserved;
  std::uint16_t usRecording;
  std::uint16_t usRendering;
  std::uint32_t cSize1;
  std::uint32_t cSize2;
  std::uint32_t ulColorEncoding;
  std::uint32_t ulIdentifier;
};
static_assert(sizeof(BITMAPINFOHEADER2) == 64);

struct RGB2 {
  std::uint8_t bBlue;
  std::uint8_t bGreen;
  std::uint8_t bRed;
  std::uint8_t fcOptions;
};

// A bitmap header followed by room for a full colour table, which GpiQueryBitmapBits fills for
// bitmaps of 8 bits per pel.
struct BITMAPINFO2 {
  BITMAPINFOHEADER2 hdr;
  RGB2 argbColor[256];
};

// An entry of the switch list: the frame window of a top-level application window, and its title.
// Titles are as long as the application made them.
struct SWENTRY {
  HWND hwnd;
  std::string szSwtitle;
};

class WindowSystem {
 public:
  explicit WindowSystem(WindowServer& server) : server_(server) {}
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  // --- Windows. The desktop is HWND_DESKTOP; the other handles are the server's window ids.

  // The frame window of the active application; 0 when none is active.
  HWND WinQueryFocus(HWND hwndDesktop);
  // The pointer's position in desktop coordinates (origin at the lower left corner of the screen).
  bool WinQueryPointerPos(HWND hwndDesktop, POINTL* pptl);
  // The child of the desktop under the point (only direct children: the flag for descendants must be
  // false); the desktop itself when no child is there; 0 when the point lies off the screen.
  HWND WinWindowFromPoint(HWND hwndParent, const POINTL* pptl, bool fChildren);
  // With FID_CLIENT: the application window inside a frame; 0 when there is none or for any other id.
  HWND WinWindowFromID(HWND hwndParent, std::uint32_t id);
  // With QW_BOTTOM: the mapped child lowest in z-order; 0 when there is none or for any other query.
  HWND WinQueryWindow(HWND hwnd, std::int32_t cmd);
  // Every entry of the switch list, in the list's own order, however many there are.
  std::vector<SWENTRY> WinQuerySwitchList(HAB hab);
  // Fills cx, cy, x, y and hwnd; false when the handle is no window.
  bool WinQueryWindowPos(HWND hwnd, SWP* pswp);
  bool WinIsWindow(HAB hab, HWND hwnd);

  // --- Graphics. Only memory device contexts (OD_MEMORY) and bitmaps of 8 or 24 bits per pel with
  // one plane exist; 8 bits per pel only on an indexed screen.

  HDC DevOpenDC(HAB hab, std::int32_t lType, const char* pszToken, std::int32_t lCount,
                const DEVOPENSTRUC* pdopData, HDC hdcComp);
  // A micro presentation space in pels; with GPIA_ASSOC associated with the device context.
  HPS GpiCreatePS(HAB hab, HDC hdc, const SIZEL* psizlSize, std::uint32_t flOptions);
  // Pairs of (planes, bits per pel), the preferred format first. The screen has one format: one
  // plane of 8 bits (indexed screens) or of its depth.
  bool GpiQueryDeviceBitmapFormats(HPS hps, std::int32_t lCount, std::int32_t* alArray);
  // A bitmap of cx by cy pels, black, of at most 32767 by 32767 pels; 0 when the header asks for
  // another size or format. Initial data is not supported.
  HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2* pbmpNew, std::uint32_t flOptions,
                          const std::uint8_t* pbInitData, const BITMAPINFO2* pbmiInfoTable);
  // Selects a bitmap (or NULLHANDLE: none) into a memory presentation space; answers the bitmap it
  // held before, or HBM_ERROR.
  HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
  // The presentation space of a window, for reading its pels; 0 when the handle is no window.
  HPS WinGetPS(HWND hwnd);
  // Copies pels from a window's presentation space into the bitmap of a memory presentation space:
  // three points, the target's lower left and (exclusive) upper right corner and the source's lower
  // left corner, with ROP_SRCCOPY. Pels of the source that lie outside the window or off the screen,
  // or belong to a window that is not mapped, stay black. GPI_OK, or GPI_ERROR when the window has
  // gone.
  //
  // The bitmap keeps its transfers and reads the screen when its bits are queried, so that the pels
  // travel once, straight into the caller's array, and a bitmap costs no memory of its own.
  std::int32_t GpiBitBlt(HPS hpsTarget, HPS hpsSource, std::int32_t lCount, const POINTL* aptlPoints,
                         std::int32_t lRop, std::uint32_t flOptions);
  // Copies scan lines of the bitmap, from the bottom one up (each padded to 4 bytes), in the bitmap's
  // own format (the header's bit count must be the bitmap's), and fills the colour table for 8 bits
  // per pel. Answers the number of lines copied, or GPI_ALTERROR, also when a window that was copied
  // from has gone or the server refused its pels.
  std::int32_t GpiQueryBitmapBits(HPS hps, std::int32_t lScanStart, std::int32_t lScans,
                                  std::uint8_t* pbBuffer, BITMAPINFO2* pbmiInfoTable);
  bool GpiDeleteBitmap(HBITMAP hbm);
  bool WinReleasePS(HPS hps);
  // With NULLHANDLE, dissociates the presentation space from its device context.
  bool GpiAssociate(HPS hps, HDC hdc);
  bool GpiDestroyPS(HPS hps);
  std::int32_t DevCloseDC(HDC hdc);

  // The device contexts, presentation spaces and bitmaps not released yet.
  std::size_t openObjects() const {
    return deviceContexts_.size() + presentationSpaces_.size() + bitmaps_.size();
  }

 private:
  struct DeviceContext {
    HPS associated = NULLHANDLE;
  };
  struct PresentationSpace {
    HDC dc = NULLHANDLE;          // memory presentation spaces: the associated device context
    HBITMAP bitmap = NULLHANDLE;  // memory presentation spaces: the selected bitmap
    HWND window = NULLHANDLE;     // window presentation spaces: their window
  };
  struct Transfer {
    HWND window;
    POINTL targetLowerLeft;
    POINTL targetUpperRight;
    POINTL sourceLowerLeft;
  };
  struct Bitmap {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::vector<Transfer> transfers;  // in the order they were made
    HPS selectedIn = NULLHANDLE;
  };

  WindowId toWindowId(HWND hwnd) const;
  HWND toHwnd(WindowId window) const;
  PresentationSpace* memoryPS(HPS hps);
  PresentationSpace* windowPS(HPS hps);
  std::uint32_t newHandle() { return ++lastHandle_; }
  // Where the pels of a transfer land among the scan lines asked for: the screen area to read
  // (empty when nothing of it is to be seen) and the bitmap column and scan line of its upper left
  // pel. None when the window has gone.
  struct Landing {
    ScreenRect area;
    long long column;
    long long topScan;
  };
  std::optional<Landing> landingOf(const Transfer& transfer, const Bitmap& bitmap,
                                   std::int32_t firstScan, std::int32_t scans);

  WindowServer& server_;
  std::uint32_t lastHandle_ = 0x100;
  std::map<HDC, DeviceContext> deviceContexts_;
  std::map<HPS, PresentationSpace> presentationSpaces_;
  std::map<HBITMAP, Bitmap> bitmaps_;
};

}  // namespace pm
