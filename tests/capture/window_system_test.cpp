// The Presentation-Manager-shaped window operations over a fake window server: coordinates, the
// bit-block transfer with its clipping, bitmap formats and the rules of release.
#include <climits>

#include "platform/gbm/gbm.h"
#include "platform/pm/pm.h"
#include "tests/capture/fake_server.h"

namespace capture_test {
namespace {

using namespace pm;

// At this size no component of the fake's colours wraps: red reaches 63 * 3 + 1 = 190 and green 47
// * 5 + 2 = 237. So every pel has its own colour, and as red is at least 1, none can pass for the
// black of clipped pels.
constexpr int screenWidth = 64;
constexpr int screenHeight = 48;
constexpr WindowId window = 7;

// A memory device context, presentation space and bitmap of the given size, as a capture makes them.
struct MemoryBitmap {
  // Each step needs the handle from the one before: device context, presentation space associated
  // with it, bitmap, selection. A refused bitmap leaves NULLHANDLE in the field for the test to
  // check. There is no destructor, so the handles stay open unless a test releases them.
  MemoryBitmap(WindowSystem& pm, int width, int height, int bitCount) : pm(pm) {
    dc = pm.DevOpenDC(NULLHANDLE, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    const SIZEL size{0, 0};
    ps = pm.GpiCreatePS(NULLHANDLE, dc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    info.hdr.cbFix = sizeof info.hdr;
    info.hdr.cx = static_cast<std::uint32_t>(width);
    info.hdr.cy = static_cast<std::uint32_t>(height);
    info.hdr.cPlanes = 1;
    info.hdr.cBitCount = static_cast<std::uint16_t>(bitCount);
    bitmap = pm.GpiCreateBitmap(ps, &info.hdr, 0, nullptr, nullptr);
    if (bitmap != NULLHANDLE) pm.GpiSetBitmap(ps, bitmap);
  }
  std::size_t stride() const { return gbmRowStride(info.hdr.cx, info.hdr.cBitCount); }

  std::int32_t blit(HWND source, POINTL origin) {
    const HPS windowPS = pm.WinGetPS(source);
    // The target's lower left and upper right corners, then the source's lower left. With no
    // fourth point the source has the target's size. The upper right corner is exclusive, so its
    // coordinates equal the bitmap's width and height.
    const POINTL points[3] = {{0, 0},
                              {static_cast<std::int32_t>(info.hdr.cx),
                               static_cast<std::int32_t>(info.hdr.cy)},
                              origin};
    const std::int32_t rc = pm.GpiBitBlt(ps, windowPS, 3, points, ROP_SRCCOPY, BBO_IGNORE);
    pm.WinReleasePS(windowPS);
    return rc;
  }
  // The bitmap's bits in an array of exactly their size, so that a write past it is caught.
  std::vector<std::uint8_t> bits(std::int32_t* scans = nullptr) {
    // The fill differs from the zero expected in black pels and row padding, so a byte that was
    // never written shows up as wrong.
    std::vector<std::uint8_t> buffer(stride() * info.hdr.cy, 0xEE);
    // The call also fills the colour table in `info`, which the test of the indexed screen reads
    // afterwards.
    const std::int32_t n = pm.GpiQueryBitmapBits(ps, 0, static_cast<std::int32_t>(info.hdr.cy),
                                                 buffer.data(), &info);
    if (scans != nullptr) *scans = n;
    return buffer;
  }

  WindowSystem& pm;
  HDC dc;
  HPS ps;
  HBITMAP bitmap;
  BITMAPINFO2 info{};
};

TEST(WindowSystem, convertsBetweenPmAndScreenCoordinates) {
  FakeServer server(screenWidth, screenHeight);
  server.addWindow(window, {10, 5, 20, 12});
  server.stack = {window};
  WindowSystem pm(server);

  SWP swp{};
  ASSERT_TRUE(pm.WinQueryWindowPos(window, &swp));
  EXPECT_EQ(swp.cx, 20);
  EXPECT_EQ(swp.cy, 12);
  EXPECT_EQ(swp.x, 10);
  // PM counts rows upwards from the bottom of the screen: the window covers screen rows 5 to 16,
  // so y is 48 - (5 + 12) = 31.
  EXPECT_EQ(swp.y, screenHeight - 17);  // the window's lowest row is screen row 16
  ASSERT_TRUE(pm.WinQueryWindowPos(HWND_DESKTOP, &swp));
  EXPECT_EQ(swp.cx, screenWidth);
  EXPECT_EQ(swp.cy, screenHeight);
  EXPECT_FALSE(pm.WinQueryWindowPos(99, &swp));

  // `pm::` still means the namespace although a local object is called pm, because lookup before
  // `::` ignores variables.
  server.pointerAt = pm::ScreenPoint{15, 8};
  POINTL pointer{};
  ASSERT_TRUE(pm.WinQueryPointerPos(HWND_DESKTOP, &pointer));
  EXPECT_EQ(pointer.x, 15);
  EXPECT_EQ(pointer.y, screenHeight - 1 - 8);
  EXPECT_EQ(pm.WinWindowFromPoint(HWND_DESKTOP, &pointer, false), window);

  // The lower left pel is on the screen but outside the window, so the desktop answers. One column
  // past the right edge, at x = 64, there is nothing at all.
  const POINTL emptyDesktop{0, 0};
  EXPECT_EQ(pm.WinWindowFromPoint(HWND_DESKTOP, &emptyDesktop, false), HWND_DESKTOP);
  const POINTL offScreen{screenWidth, 0};
  EXPECT_EQ(pm.WinWindowFromPoint(HWND_DESKTOP, &offScreen, false), NULLHANDLE);

  EXPECT_EQ(pm.WinQueryWindow(HWND_DESKTOP, QW_BOTTOM), window);
  // The server's root id has to come back as HWND_DESKTOP and not as the raw id.
  server.active = FakeServer::rootId;
  EXPECT_EQ(pm.WinQueryFocus(HWND_DESKTOP), HWND_DESKTOP);
}

struct TransferCase {
  const char* name;
  ScreenRect outer;  // the source window's area; the desktop when empty
  bool viewable;
  POINTL origin;  // the source's lower left pel
  int width;
  int height;
};

// What bitmap pel (tx, ty) must hold after a transfer from `origin` of a window at `outer`:
// the screen's colour where the window pel exists, is mapped and is on the screen; else black.
Rgb expectedPel(const TransferCase& c, const ScreenRect& outer, int tx, int ty) {
  // Wider than 32 bits because the extreme case would overflow: INT32_MAX - 2 plus column 3 is one
  // more than an int32 holds.
  const long long wx = static_cast<long long>(tx) + c.origin.x;
  const long long wy = static_cast<long long>(ty) + c.origin.y;
  const long long x = outer.x + wx;
  // Turns a row counted from the window's bottom into a screen row. For a window at y 5 with
  // height 12, row 0 gives 5 + 12 - 1 = 16 and row 11 gives 5.
  const long long y = outer.y + outer.height - 1LL - wy;
  // Both tests are needed: a window can reach past the screen, and a rectangle can reach past its
  // window onto screen pels that must not be copied.
  const bool inWindow = wx >= 0 && wx < outer.width && wy >= 0 && wy < outer.height;
  const bool onScreen = x >= 0 && x < screenWidth && y >= 0 && y < screenHeight;
  if (!c.viewable || !inWindow || !onScreen) return {0, 0, 0};
  return FakeServer::colourAt(static_cast<int>(x), static_cast<int>(y));
}

TEST(WindowSystem, bitBlitCopiesTheWindowsPelsAndLeavesTheRestBlack) {
  // Each case clips in a different way. Past the upper right corner, for instance, only columns 50
  // to 63 and rows 40 to 47 exist, so 14 by 8 of the 30 by 20 pels are filled. For the window
  // partly below the screen, bitmap rows 0 to 11 stay black and rows 12 to 19 show screen rows 47
  // down to 40.
  const TransferCase cases[] = {
      {"whole desktop", {}, true, {0, 0}, screenWidth, screenHeight},
      {"rectangle inside the desktop", {}, true, {10, 20}, 30, 15},
      {"past the upper right corner of the screen", {}, true, {50, 40}, 30, 20},
      {"below and left of the screen", {}, true, {-5, -3}, 10, 10},
      {"wholly off the screen", {}, true, {100, 100}, 5, 5},
      {"one pel wide (rows padded)", {}, true, {3, 4}, 1, 7},
      {"window", {10, 5, 20, 12}, true, {0, 0}, 20, 12},
      {"window partly off the left edge", {-6, 4, 20, 10}, true, {0, 0}, 20, 10},
      {"window partly below the screen", {30, 40, 12, 20}, true, {0, 0}, 12, 20},
      {"rectangle beyond the window's edges", {10, 5, 20, 12}, true, {-2, -3}, 25, 17},
      {"unmapped window", {10, 5, 20, 12}, false, {0, 0}, 20, 12},
      {"extreme coordinates", {}, true, {INT32_MAX - 2, INT32_MIN}, 4, 4},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server(screenWidth, screenHeight);
    const bool desktop = c.outer.width == 0;
    const ScreenRect outer = desktop ? ScreenRect{0, 0, screenWidth, screenHeight} : c.outer;
    if (!desktop) server.addWindow(window, outer, c.viewable);
    WindowSystem pm(server);
    MemoryBitmap target(pm, c.width, c.height, 24);
    ASSERT_NE(target.bitmap, NULLHANDLE);
    ASSERT_EQ(target.blit(desktop ? HWND_DESKTOP : window, c.origin), GPI_OK);
    std::int32_t scans = 0;
    // The fake's grab fails the test when asked for an area outside the screen, so this also
    // checks that clipping happens before the server is called.
    const std::vector<std::uint8_t> bits = target.bits(&scans);
    ASSERT_EQ(scans, c.height);

    int wrong = 0;
    for (int ty = 0; ty < c.height; ++ty) {
      for (std::size_t padding = 3 * c.width; padding < target.stride(); ++padding)
        EXPECT_EQ(bits[ty * target.stride() + padding], 0) << "padding of row " << ty;
      for (int tx = 0; tx < c.width; ++tx) {
        const std::uint8_t* pel = &bits[ty * target.stride() + 3 * tx];
        const Rgb want = expectedPel(c, outer, tx, ty);
        if (pel[0] != want.blue || pel[1] != want.green || pel[2] != want.red) {
          // Details are given for the first three wrong pels only; the total is checked after the
          // loops.
          if (++wrong <= 3) ADD_FAILURE() << "pel (" << tx << ", " << ty << ")";
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(WindowSystem, indexedScreenGivesIndicesAndItsColourMap) {
  FakeServer server(screenWidth, screenHeight);
  server.screenFormat = {8, true};
  WindowSystem pm(server);
  MemoryBitmap target(pm, 8, 4, 8);
  std::int32_t formats[2] = {};
  ASSERT_TRUE(pm.GpiQueryDeviceBitmapFormats(target.ps, 2, formats));
  EXPECT_EQ(formats[0], 1);
  EXPECT_EQ(formats[1], 8);
  ASSERT_NE(target.bitmap, NULLHANDLE);

  // Columns 0 to 3 of the bitmap lie left of the screen.
  ASSERT_EQ(target.blit(HWND_DESKTOP, {-4, 0}), GPI_OK);
  const std::vector<std::uint8_t> bits = target.bits();
  // Bitmap row ty shows screen row 47 - ty, so the pel at column 4 of row 0 must hold indexAt(0,
  // 47) = 141. Clipped pels must hold the server's black index, 9, so a plain fill with zeros
  // would fail.
  for (int ty = 0; ty < 4; ++ty) {
    for (int tx = 0; tx < 8; ++tx) {
      const std::uint8_t want =
          tx < 4 ? FakeServer::black : FakeServer::indexAt(tx - 4, screenHeight - 1 - ty);
      EXPECT_EQ(bits[ty * target.stride() + tx], want) << tx << ", " << ty;
    }
  }
  for (int i : {0, 100, 255}) {
    const Rgb c = FakeServer::colourOfIndex(i);
    const RGB2& entry = target.info.argbColor[i];
    EXPECT_EQ(entry.bRed, c.red);
    EXPECT_EQ(entry.bGreen, c.green);
    EXPECT_EQ(entry.bBlue, c.blue);
  }
}

TEST(WindowSystem, bitmapsOfImpossibleSizeOrFormatAreRefused) {
  struct Case {
    std::uint32_t cx, cy;
    int bitCount;
    bool indexedScreen;
    bool made;
  };
  // The width limit is tested on both sides, 32767 and 32768. A depth of 8 bits is accepted only
  // on the indexed screen, 24 on both kinds, and 16 is refused.
  const Case cases[] = {
      {1, 1, 24, false, true},          {32767, 1, 24, false, true},
      {0, 10, 24, false, false},        {10, 0, 24, false, false},
      {32768, 1, 24, false, false},     {1, 0xFFFFFFFF, 24, false, false},  // a height of -1
      {10, 10, 8, false, false},        {10, 10, 8, true, true},
      {10, 10, 16, false, false},       {10, 10, 24, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy << "x" << c.bitCount);
    FakeServer server(screenWidth, screenHeight);
    if (c.indexedScreen) server.screenFormat = {8, true};
    WindowSystem pm(server);
    const HDC dc = pm.DevOpenDC(NULLHANDLE, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    const SIZEL size{0, 0};
    const HPS ps = pm.GpiCreatePS(NULLHANDLE, dc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    BITMAPINFOHEADER2 header{};
    header.cbFix = sizeof header;
    header.cx = c.cx;
    header.cy = c.cy;
    header.cPlanes = 1;
    header.cBitCount = static_cast<std::uint16_t>(c.bitCount);
    EXPECT_EQ(pm.GpiCreateBitmap(ps, &header, 0, nullptr, nullptr) != NULLHANDLE, c.made);
  }
}

TEST(WindowSystem, releasesOnlyInPresentationManagersOrder) {
  FakeServer server(screenWidth, screenHeight);
  WindowSystem pm(server);
  MemoryBitmap target(pm, 4, 4, 24);
  const HPS windowPS = pm.WinGetPS(HWND_DESKTOP);
  ASSERT_NE(windowPS, NULLHANDLE);
  // The device context, the memory presentation space, the bitmap and the window's presentation
  // space.
  EXPECT_EQ(pm.openObjects(), 4u);

  EXPECT_FALSE(pm.GpiDeleteBitmap(target.bitmap)) << "the bitmap is still selected";
  EXPECT_FALSE(pm.GpiDestroyPS(target.ps)) << "the presentation space still holds the bitmap";
  EXPECT_FALSE(pm.DevCloseDC(target.dc)) << "a presentation space is still associated";

  // Selecting NULLHANDLE takes the bitmap out and returns the one selected before, which can then
  // be deleted.
  EXPECT_EQ(pm.GpiSetBitmap(target.ps, NULLHANDLE), target.bitmap);
  EXPECT_TRUE(pm.GpiDeleteBitmap(target.bitmap));
  EXPECT_TRUE(pm.WinReleasePS(windowPS));
  // The bitmap no longer stands in the way, so this refusal comes from the association alone,
  // which the next call ends.
  EXPECT_FALSE(pm.GpiDestroyPS(target.ps)) << "still associated with its device context";
  EXPECT_TRUE(pm.GpiAssociate(target.ps, NULLHANDLE));
  EXPECT_TRUE(pm.GpiDestroyPS(target.ps));
  EXPECT_EQ(pm.DevCloseDC(target.dc), DEV_OK);
  // Reaching zero shows that the refused calls above left their objects intact for the later
  // release.
  EXPECT_EQ(pm.openObjects(), 0u);
}

TEST(WindowSystem, windowThatGoesAwayOrIsRefusedFailsTheTransfer) {
  FakeServer server(screenWidth, screenHeight);
  server.addWindow(window, {10, 5, 20, 12});
  WindowSystem pm(server);
  MemoryBitmap target(pm, 20, 12, 24);

  const HPS windowPS = pm.WinGetPS(window);
  // The presentation space is already held when the window disappears, so the transfer itself has
  // to notice.
  server.windows.erase(window);
  const POINTL points[3] = {{0, 0}, {20, 12}, {0, 0}};
  EXPECT_EQ(pm.GpiBitBlt(target.ps, windowPS, 3, points, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR)
      << "gone before the transfer";
  EXPECT_EQ(pm.WinGetPS(window), NULLHANDLE);

  server.addWindow(window, {10, 5, 20, 12});
  // The transfer succeeds while the window exists, but its pels are fetched only when the bits are
  // queried, so a window lost in between fails the query.
  ASSERT_EQ(target.blit(window, {0, 0}), GPI_OK);
  server.windows.erase(window);
  std::int32_t scans = 0;
  target.bits(&scans);
  EXPECT_EQ(scans, GPI_ALTERROR) << "gone before its pels were read";

  // The desktop cannot go away in the fake, which leaves the refused grab as the only cause of the
  // error.
  MemoryBitmap desktop(pm, 4, 4, 24);
  ASSERT_EQ(desktop.blit(HWND_DESKTOP, {0, 0}), GPI_OK);
  server.refuseGrab = true;
  desktop.bits(&scans);
  EXPECT_EQ(scans, GPI_ALTERROR) << "the server refused the pels";
}

}  // namespace
}  // namespace capture_test
