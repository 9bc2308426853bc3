// tiloCapture without X: the reading of the request, the choice of the window, the interior rule,
// and whole captures over a fake window server written to real files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/request.h"
#include "capture/window_choice.h"
#include "platform/gbm/gbm.h"
#include "platform/gbmhelp/alloc_testing.h"
#include "platform/gbmhelp/gbmfile.h"
#include "tests/capture/fake_server.h"

namespace capture_test {
namespace {

using pm::HWND_DESKTOP;
using pm::NULLHANDLE;
using vesmarin::CaptureRequest;

// The arguments of one call; std::nullopt is an argument left out (a null pointer).
class Call {
 public:
  Call(std::initializer_list<std::optional<std::string>> args) : texts_(args) {
    for (auto& text : texts_) pointers_.push_back(text ? text->c_str() : nullptr);
  }
  Call(const Call&) = delete;  // the pointers point into this call's own texts
  Call& operator=(const Call&) = delete;

  rexxapi::Arguments arguments() const { return rexxapi::Arguments(pointers_); }
  CaptureRequest request() const { return vesmarin::readCaptureRequest(arguments()); }

 private:
  std::vector<std::optional<std::string>> texts_;
  std::vector<const char*> pointers_;
};

TEST(CaptureRequest, readsEveryArgumentByPosition) {
  struct Case {
    Call call;
    const char* selector;
    bool interior;
    pm::RECTL rectangle;
    bool inForce;
    const char* target;
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {{}, "", false, {}, false, "temporary.bmp"},
      {{"My Editor"}, "MY EDITOR", false, {}, false, "temporary.bmp"},
      // Two arguments: the second is the area mode and the target name at once.
      {{"d", "i"}, "D", true, {}, false, "i.bmp"},
      {{"d", "interior", "x.png"}, "D", true, {}, false, "x.png"},
      {{"d", "INTERIOR", "x.png"}, "D", true, {}, false, "x.png"},
      {{"d", "window", "x.png"}, "D", false, {}, false, "x.png"},
      {{"d", "", "x.png"}, "D", false, {}, false, "x.png"},
      {{"d", none, "x.png"}, "D", false, {}, false, "x.png"},
      // An integer second argument alone gives the left edge but no rectangle.
      {{"d", "10", "x.png"}, "D", false, {10, 0, 0, 0}, false, "x.png"},
      {{"d", "10", "20", "109", "219", "x.png"}, "D", false, {10, 20, 109, 219}, true, "x.png"},
      {{"d", " -3", "+4", "7abc", "8.9", "x.png"}, "D", false, {-3, 4, 7, 8}, true, "x.png"},
      // Five arguments: the fifth is the top edge and the target name at once.
      {{"d", "1", "2", "3", "4"}, "D", false, {1, 2, 3, 4}, true, "4.bmp"},
      // Edges that no integer gives count as 0; non-integers there are ignored.
      {{"d", "interior", "5", none, "x", "x.png"}, "D", true, {0, 5, 0, 0}, true, "x.png"},
      {{"d", "1", "abc", "-0", ".5", "x.png"}, "D", false, {1, 0, 0, 0}, false, "x.png"},
      // Target names.
      {{"d", "shot"}, "D", false, {}, false, "shot.bmp"},
      {{"d", "./shot.png"}, "D", false, {}, false, "./shot.png"},
      {{"d", "dir.d/shot"}, "D", false, {}, false, "dir.d/shot.bmp"},
      {{"d", ".profile"}, "D", false, {}, false, ".profile.bmp"},
      {{"d", "shot."}, "D", false, {}, false, "shot..bmp"},
      {{"d", "shot.QQQ"}, "D", false, {}, false, "shot.QQQ"},
      {{"d", ""}, "D", false, {}, false, "temporary.bmp"},
      {{"d", "x.png", none}, "D", false, {}, false, "temporary.bmp"},
      {{none, "x.png"}, "", false, {}, false, "x.png"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << index++);
    const CaptureRequest r = c.call.request();
    EXPECT_STREQ(r.selector, c.selector);
    EXPECT_EQ(r.interior, c.interior);
    EXPECT_EQ(r.rectangleInForce, c.inForce);
    EXPECT_EQ(r.rectangle.xLeft, c.rectangle.xLeft);
    EXPECT_EQ(r.rectangle.yBottom, c.rectangle.yBottom);
    EXPECT_EQ(r.rectangle.xRight, c.rectangle.xRight);
    EXPECT_EQ(r.rectangle.yTop, c.rectangle.yTop);
    EXPECT_STREQ(r.target, c.target);
  }
}

constexpr pm::WindowId editor = 11, editorClient = 12, terminal = 21, terminalChild = 22, plain = 31;

// A desktop with three top-level windows: an editor frame with a client window, a terminal with
// only a child, and a plain window with neither.
FakeServer desktopWithWindows() {
  FakeServer server(160, 240);
  server.addWindow(editor, {20, 30, 60, 50});
  server.addWindow(editorClient, {22, 40, 56, 38});
  server.addWindow(terminal, {90, 100, 40, 40});
  server.addWindow(terminalChild, {95, 105, 30, 30});
  server.addWindow(plain, {5, 200, 10, 10});
  server.windows[editor].client = editorClient;
  server.windows[terminal].lowestChild = terminalChild;
  server.stack = {plain, editor, terminal};
  server.active = terminal;
  server.pointerAt = pm::ScreenPoint{30, 35};  // on the editor's frame
  return server;
}

TEST(WindowChoice, keywordsAndTitlesPickTheirWindow) {
  FakeServer server = desktopWithWindows();
  server.list = {{terminal, "xterm: ~/src"},    {editor, "Editor - notes.txt"},
                 {plain, "Editor"},             {terminal, "Editor"},
                 {plain, "Focus list"},         {editor, "12 apples"},
                 {terminal, "Calculator 2000"}};
  pm::WindowSystem pm(server);
  struct Case {
    const char* selector;  // as the request holds it: upper-cased
    pm::HWND window;
  };
  const Case cases[] = {
      {"D", HWND_DESKTOP},
      {"DESK", HWND_DESKTOP},
      {"DESKTOPS", HWND_DESKTOP},
      {"C", terminal},
      {"CURRENT", terminal},
      {"F", editor},
      {"FOCUS", editor},
      {"FOCUS LIST", editor},  // a keyword, however the title goes on
      // Exact pass, in list order; one title may abbreviate the other.
      {"EDITOR - NOTES.TXT", editor},
      {"EDITOR", editor},
      {"XTERM", terminal},
      // Numeric titles match by their integer values.
      {"012", editor},
      // Partial pass, from the last entry back.
      {"NOTES", editor},
      {"2000", terminal},
      {"~/SRC", terminal},
      {"", NULLHANDLE},
      {"NOTES.TXT AND MORE", NULLHANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(vesmarin::chooseWindow(pm, var(c.selector)), c.window);
  }
}

TEST(WindowChoice, partialPassPrefersTheLastEntryAndExactTheFirst) {
  FakeServer server = desktopWithWindows();
  server.list = {{editor, "Report draft"}, {terminal, "old report"}, {plain, "REPORT"}};
  pm::WindowSystem pm(server);
  const var exactly("REPORT"), partly("EPOR");
  EXPECT_EQ(vesmarin::title2Hwnd(pm, &exactly, 1), editor);  // 'Report draft' begins with it
  EXPECT_EQ(vesmarin::title2Hwnd(pm, &partly, 1), plain);
  EXPECT_EQ(vesmarin::title2Hwnd(pm, &partly, 0), NULLHANDLE);
}

TEST(WindowChoice, switchListOfAnyLengthIsSearched) {
  FakeServer server = desktopWithWindows();
  for (int i = 0; i < 2000; ++i) server.list.push_back({plain, "window " + std::to_string(i)});
  server.list.push_back({editor, "the last one"});
  pm::WindowSystem pm(server);
  const var title("THE LAST ONE");
  EXPECT_EQ(vesmarin::title2Hwnd(pm, &title, 1), editor);
}

TEST(WindowChoice, interiorIsTheClientElseTheBottomChildElseTheWindow) {
  FakeServer server = desktopWithWindows();
  pm::WindowSystem pm(server);
  EXPECT_EQ(vesmarin::interiorOf(pm, editor), editorClient);
  EXPECT_EQ(vesmarin::interiorOf(pm, terminal), terminalChild);
  EXPECT_EQ(vesmarin::interiorOf(pm, plain), plain);
  EXPECT_EQ(vesmarin::interiorOf(pm, HWND_DESKTOP), plain);  // the desktop's bottom child
}

// A directory of its own for the files of one test.
class CaptureFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vesmarin-capture-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    gbmhelp::testing::failAllocationsAfter(-1);
    std::filesystem::remove_all(dir_);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  // Runs a whole capture over `server`; every object the capture made must be released.
  std::string capture(FakeServer& server, const Call& call) {
    pm::WindowSystem pm(server);
    var result;
    vesmarin::captureWindow(pm, call.request(), result);
    EXPECT_EQ(pm.openObjects(), 0u);
    return std::string(result);
  }

  std::filesystem::path dir_;
};

struct Image : gbmhelp::ImageFile {
  std::size_t stride() const { return gbmRowStride(header.w, header.bpp); }
  const std::uint8_t* pel(int x, int y) const { return &data[y * stride() + x * header.bpp / 8]; }
};

std::optional<Image> readImage(const std::string& name) {
  Image image;
  if (gbmhelp::readImageFile(name.c_str(), "", image) != GBM_ERR_OK) return std::nullopt;
  return image;
}

TEST_F(CaptureFiles, rectangleOfTheDesktopFromItsLowerLeftCorner) {
  FakeServer server = desktopWithWindows();
  const std::string target = path("rect.bmp");
  ASSERT_EQ(capture(server, {"DESKTOP", "10", "20", "109", "219", target}), "0");
  const auto image = readImage(target);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->header.w, 100);
  EXPECT_EQ(image->header.h, 200);
  EXPECT_EQ(image->header.bpp, 24);
  // Image row 0 is the bottom one: PM row 20 of the desktop, screen row 240 - 1 - 20.
  for (const auto& [x, y] : {std::pair{0, 0}, {99, 0}, {0, 199}, {99, 199}, {42, 77}}) {
    const pm::Rgb want = FakeServer::colourAt(10 + x, 240 - 1 - (20 + y));
    const std::uint8_t* pel = image->pel(x, y);
    EXPECT_EQ(pel[0], want.blue) << x << "," << y;
    EXPECT_EQ(pel[1], want.green) << x << "," << y;
    EXPECT_EQ(pel[2], want.red) << x << "," << y;
  }
}

TEST_F(CaptureFiles, frameAndInteriorOfAWindow) {
  FakeServer server = desktopWithWindows();
  server.list = {{editor, "Editor"}};
  const std::string frame = path("frame.png"), interior = path("interior.png");
  ASSERT_EQ(capture(server, {"editor", "window", frame}), "0");
  ASSERT_EQ(capture(server, {"editor", "interior", interior}), "0");
  const auto whole = readImage(frame), inside = readImage(interior);
  ASSERT_TRUE(whole && inside);
  EXPECT_EQ(whole->header.w, 60);
  EXPECT_EQ(whole->header.h, 50);
  EXPECT_EQ(inside->header.w, 56);
  EXPECT_EQ(inside->header.h, 38);
  // The interior's upper left pel is screen pel (22, 40).
  const pm::Rgb want = FakeServer::colourAt(22, 40);
  EXPECT_EQ(inside->pel(0, 37)[2], want.red);
  EXPECT_EQ(inside->pel(0, 37)[1], want.green);
}

TEST_F(CaptureFiles, screensOfFewerBitsAreCapturedAt24OrAsIndices) {
  FakeServer sixteen = desktopWithWindows();
  sixteen.screenFormat = {16, false};
  // 5 pels of 3 bytes: every row ends in a byte of padding.
  ASSERT_EQ(capture(sixteen, {"d", "0", "0", "4", "2", path("sixteen.bmp")}), "0");
  const auto deep = readImage(path("sixteen.bmp"));
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->header.bpp, 24);

  FakeServer indexed = desktopWithWindows();
  indexed.screenFormat = {8, true};
  ASSERT_EQ(capture(indexed, {"d", "0", "0", "3", "3", path("eight.bmp")}), "0");
  const auto image = readImage(path("eight.bmp"));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->header.bpp, 8);
  // The bottom left pel shows screen pel (0, 239) through the screen's colour map.
  const std::uint8_t index = *image->pel(0, 0);
  EXPECT_EQ(index, FakeServer::indexAt(0, 239));
  const pm::Rgb want = FakeServer::colourOfIndex(index);
  EXPECT_EQ(image->palette[index].r, want.red);
  EXPECT_EQ(image->palette[index].g, want.green);
  EXPECT_EQ(image->palette[index].b, want.blue);
}

TEST_F(CaptureFiles, everyResultCode) {
  struct Case {
    const char* name;
    Call call;
    const char* result;
    bool fileWritten;
  };
  const std::optional<std::string> none;
  const std::string ok = path("ok.bmp");
  const Case cases[] = {
      {"written", {"d", ok}, "0", true},
      {"right edge left of the left edge", {"d", "10", "0", "9", "5", ok}, "12", false},
      {"top edge below the bottom edge", {"d", "0", "10", "5", "8", ok}, "12", false},
      {"no top edge given", {"d", "0", "10", "5", none, ok}, "12", false},
      {"wider than a bitmap can be", {"d", "0", "0", "32767", "0", ok}, "12", false},
      {"edges that span all integers", {"d", "2147483647", "0", "-2147483648", "0", ok}, "12",
       false},
      {"unknown file type", {"d", path("shot.qqq")}, "11", false},
      {"directory that does not exist", {"d", path("no/such/dir/shot.bmp")}, "29", false},
      {"no window has the title", {"My Editor", ok}, "MY EDITOR not found.", false},
      {"no arguments", {}, " not found.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(ok);
    FakeServer server = desktopWithWindows();
    EXPECT_EQ(capture(server, c.call), c.result);
    EXPECT_EQ(std::filesystem::exists(ok), c.fileWritten);
  }
  EXPECT_FALSE(std::filesystem::exists(path("shot.qqq")));
}

TEST_F(CaptureFiles, failedWriteLeavesTheExistingTargetAsItWas) {
  FakeServer server = desktopWithWindows();
  const std::string target = path("keep.gif");  // GIF stores no 24-bit pels
  std::ofstream(target) << "old content";
  EXPECT_EQ(capture(server, {"d", target}), "29");
  std::ifstream kept(target);
  const std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "no file left behind";
}

TEST_F(CaptureFiles, noMemoryForThePels) {
  FakeServer server = desktopWithWindows();
  gbmhelp::testing::failAllocationsAfter(0);
  EXPECT_EQ(capture(server, {"d", path("shot.bmp")}), "8");
  EXPECT_FALSE(std::filesystem::exists(path("shot.bmp")));
}

TEST_F(CaptureFiles, chosenHandleThatIsNoWindowIsNotFound) {
  const std::string target = path("shot.bmp");
  FakeServer server = desktopWithWindows();
  server.active = 0;  // nothing active
  EXPECT_EQ(capture(server, {"c", target}), "C not found.");
  server.active = 99;  // an active window that has gone
  EXPECT_EQ(capture(server, {"current", target}), "CURRENT not found.");
  EXPECT_EQ(capture(server, {"current", "0", "0", "9", "9", target}), "CURRENT not found.");
  server.pointerAt.reset();  // the pointer is on another screen
  EXPECT_EQ(capture(server, {"focus", target}), "FOCUS not found.");
  server.active = terminal;
  server.refuseGrab = true;  // gone while its pels were read
  EXPECT_EQ(capture(server, {"c", target}), "C not found.");
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace capture_test
