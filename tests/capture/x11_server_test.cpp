// The X11 window server against a real X server (run by with_x.sh): the switch list and the windows
// it names, windows that go away, a connection that breaks, and no display at all.
// GoogleTest comes before Xlib, whose macros (None among them) would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/shm.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pm/pm.h"
#include "platform/pm/x11_server.h"

extern char** environ;

namespace {

// A second connection of the test's own, for looking at the display and making windows on it.
class Display {
 public:
  explicit Display(const char* name = nullptr) : display_(XOpenDisplay(name)) {}
  ~Display() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  ::Display* get() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }

  Window parentOf(Window w) const {
    Window rootReturn, parent = None, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, w, &rootReturn, &parent, &children, &count);
    if (children != nullptr) XFree(children);
    return parent;
  }
  std::string nameOf(Window w) const {
    char* name = nullptr;
    std::string text;
    if (XFetchName(display_, w, &name) && name != nullptr) text = name;
    if (name != nullptr) XFree(name);
    return text;
  }

 private:
  ::Display* display_;
};

const pm::TitledWindow* entryTitled(const std::vector<pm::TitledWindow>& list, const char* title) {
  for (const auto& entry : list)
    if (entry.title == title) return &entry;
  return nullptr;
}

TEST(X11Server, switchListNamesTheFramesOfTheApplicationWindows) {
  auto server = pm::connectX11();
  ASSERT_NE(server, nullptr);
  Display display;
  const auto list = server->switchList();
  for (const char* title : {"Vesmarin Alpha", "vesmarin BETA", "Sizes 12345"}) {
    SCOPED_TRACE(title);
    const pm::TitledWindow* entry = entryTitled(list, title);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(display.parentOf(entry->frame), display.root()) << "a top-level window";
    const pm::WindowId client = server->clientOf(entry->frame);
    ASSERT_NE(client, 0u);
    EXPECT_NE(client, entry->frame);
    EXPECT_EQ(display.nameOf(client), title);

    // The frame holds the client: the client's area lies inside the frame's.
    const auto frame = server->placement(entry->frame), inner = server->placement(client);
    ASSERT_TRUE(frame && inner);
    EXPECT_TRUE(frame->viewable);
    EXPECT_GE(inner->outer.x, frame->outer.x);
    EXPECT_GE(inner->outer.y, frame->outer.y);
    EXPECT_LE(inner->outer.x + inner->outer.width, frame->outer.x + frame->outer.width);
    EXPECT_LE(inner->outer.y + inner->outer.height, frame->outer.y + frame->outer.height);
    EXPECT_EQ(server->topLevelAt({inner->outer.x + 1, inner->outer.y + 1}), entry->frame);
  }
  EXPECT_EQ(server->clientOf(server->root()), 0u);
}

TEST(X11Server, windowThatGoesAwayFailsEveryQueryAndTheErrorHandlerIsRestored) {
  static bool ownHandlerCalled = false;
  const XErrorHandler own = [](::Display*, XErrorEvent*) {
    ownHandlerCalled = true;
    return 0;
  };
  XSetErrorHandler(own);

  Display display;
  const Window doomed = XCreateSimpleWindow(display.get(), display.root(), 5, 5, 30, 20, 0, 0, 0);
  XMapWindow(display.get(), doomed);
  XSync(display.get(), False);

  auto server = pm::connectX11();
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(server->placement(doomed));
  XDestroyWindow(display.get(), doomed);
  XSync(display.get(), False);

  EXPECT_FALSE(server->placement(doomed));
  EXPECT_EQ(server->clientOf(doomed), 0u);
  EXPECT_EQ(server->lowestChild(doomed), 0u);
  pm::WindowSystem pm(*server);
  EXPECT_FALSE(pm.WinIsWindow(pm::NULLHANDLE, doomed));
  EXPECT_EQ(pm.WinGetPS(doomed), pm::NULLHANDLE);

  EXPECT_FALSE(ownHandlerCalled) << "the errors of the server's requests are its own";
  EXPECT_EQ(XSetErrorHandler(nullptr), own) << "the previous handler is back in place";
}

// An X server of the test's own, which it can take away at any moment: one screen of the given
// size and depth, the server's further options, and with `ownIpcNamespace` run in an IPC namespace
// of its own (where this process's shared memory segments do not exist).
class PrivateXvfb {
 public:
  explicit PrivateXvfb(const char* screen = "64x48x24", std::vector<std::string> options = {},
                       bool ownIpcNamespace = false) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> words = {"Xvfb", "-displayfd", std::to_string(pipeFds[1]),
                                      "-screen", "0", screen};
    if (std::find(options.begin(), options.end(), "-listen") == options.end())
      options.insert(options.end(), {"-nolisten", "tcp"});
    words.insert(words.end(), options.begin(), options.end());
    if (ownIpcNamespace) words.insert(words.begin(), {"unshare", "--ipc"});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    // The server writes its display number when it is ready and the line feed after it: until the
    // line feed has come, the server may not take connections yet.
    std::string text;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') text += c;
    close(pipeFds[0]);
    if (c != '\n' || text.empty()) return;
    number_ = text;
    display_ = ":" + text;
  }
  ~PrivateXvfb() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& display() const { return display_; }
  // The same server reached over TCP, as a display on another machine is; by address, since a
  // minimal system may have no /etc/hosts to name localhost.
  std::string displayOverTcp() const { return "127.0.0.1:" + number_; }

 private:
  pid_t pid_ = -1;
  std::string number_;
  std::string display_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnvironment() {
    if (old_.empty())
      unsetenv(name_);
    else
      setenv(name_, old_.c_str(), 1);
  }

 private:
  const char* name_;
  std::string old_;
};

// The shared memory segments that this process made and that still exist: their number of
// attachments and their mode (SHM_DEST set once marked for removal).
struct Segment {
  int attachments;
  unsigned mode;
};
std::vector<Segment> ownSegments() {
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the column names
  std::vector<Segment> segments;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long long key, id, size;
    unsigned mode;
    int creator, lastUser, attachments;
    fields >> key >> id >> std::oct >> mode >> std::dec >> size >> creator >> lastUser >> attachments;
    if (fields && creator == getpid()) segments.push_back({attachments, mode});
  }
  return segments;
}

// A connection to another display than DISPLAY names.
std::unique_ptr<pm::WindowServer> connectTo(const std::string& display) {
  ScopedEnvironment name("DISPLAY", display.c_str());
  return pm::connectX11();
}

TEST(X11Server, connectionThatBreaksFailsEveryLaterQueryWithoutEndingTheProcess) {
  PrivateXvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty());
  std::unique_ptr<pm::WindowServer> server = connectTo(xvfb.display());
  ASSERT_NE(server, nullptr);
  EXPECT_TRUE(server->placement(server->root()));
  std::uint8_t pels[4 * 3];
  EXPECT_TRUE(server->grab({0, 0, 4, 1}, {pels, 0, 24})) << "the shared segment is attached";
  xvfb.stop();

  EXPECT_FALSE(server->placement(server->root()));
  EXPECT_TRUE(server->switchList().empty());
  EXPECT_FALSE(server->pointer());
  EXPECT_FALSE(server->grab({0, 0, 4, 1}, {pels, 0, 24}));
  server.reset();  // closing the broken connection ends nothing either
  EXPECT_TRUE(ownSegments().empty()) << "the segment went with the server and the connection";
}

// The root window of a display shows random pel values of the screen's depth (as its background,
// which the server keeps while `painter` stays connected); answers them, rows from the top down.
std::vector<std::uint32_t> paintRoot(const Display& painter, unsigned seed) {
  ::Display* display = painter.get();
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  const int depth = DefaultDepth(display, screen);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), depth, ZPixmap, 0, nullptr,
                               width, height, 32, 0);
  image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), height));
  std::vector<std::uint32_t> values;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245 + 12345;
      values.push_back((seed >> 4) & ((1u << depth) - 1));
      XPutPixel(image, x, y, values.back());
    }
  }
  const Pixmap background = XCreatePixmap(display, painter.root(), width, height, depth);
  const GC gc = XCreateGC(display, background, 0, nullptr);
  XPutImage(display, background, gc, image, 0, 0, 0, 0, width, height);
  XSetWindowBackgroundPixmap(display, painter.root(), background);
  XClearWindow(display, painter.root());
  XFreeGC(display, gc);
  XFreePixmap(display, background);
  XDestroyImage(image);
  XSync(display, False);
  return values;
}

struct Grabbed {
  std::vector<std::uint8_t> whole;  // the screen in its capture format, rows of 3 bytes (1 indexed) a pel
  std::vector<std::uint8_t> part;   // the rectangle below
};
constexpr pm::ScreenRect part{13, 517, 611, 300};

Grabbed grabScreenAndPart(pm::WindowServer& server) {
  const pm::ScreenFormat format = server.format();
  const int bytes = format.indexed ? 1 : 3;
  const int width = server.screenWidth(), height = server.screenHeight();
  Grabbed grabbed{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * bytes),
                  std::vector<std::uint8_t>(static_cast<std::size_t>(part.width) * part.height * bytes)};
  EXPECT_TRUE(server.grab({0, 0, width, height}, {grabbed.whole.data(), width * bytes, 8 * bytes}));
  EXPECT_TRUE(server.grab(part, {grabbed.part.data(), part.width * bytes, 8 * bytes}));
  return grabbed;
}

// The part of the screen's pels that `part` covers.
std::vector<std::uint8_t> cut(const std::vector<std::uint8_t>& whole, int width, int bytes) {
  std::vector<std::uint8_t> pels;
  for (int y = part.y; y < part.y + part.height; ++y) {
    const auto row = whole.begin() + (static_cast<std::ptrdiff_t>(y) * width + part.x) * bytes;
    pels.insert(pels.end(), row, row + part.width * bytes);
  }
  return pels;
}

// Every depth: a server that offers MIT-SHM writes the pels into one segment of this process's,
// attached while the connection lasts and marked for removal from the start; a server without it
// answers them in replies. Both give the same pels, and at 24 bits those painted. The screen is
// several bands of the segment high, and a width that is no multiple of 4 leaves pels after the
// last whole group of four in each row.
TEST(X11Server, sharedMemoryAndRepliesGiveTheSamePelsAtEveryDepth) {
  for (const char* screen : {"1001x2100x24", "1001x2100x16", "1001x2100x8"}) {
    SCOPED_TRACE(screen);
    PrivateXvfb sharing(screen), notSharing(screen, {"-extension", "MIT-SHM"});
    ASSERT_FALSE(sharing.display().empty() || notSharing.display().empty());
    const Display sharingPainter(sharing.display().c_str()), notSharingPainter(notSharing.display().c_str());
    const auto values = paintRoot(sharingPainter, 7);
    paintRoot(notSharingPainter, 7);

    auto server = connectTo(sharing.display());
    ASSERT_NE(server, nullptr);
    const Grabbed shared = grabScreenAndPart(*server);
    const auto segments = ownSegments();
    ASSERT_EQ(segments.size(), 1u) << "the pels came through shared memory";
    EXPECT_EQ(segments[0].attachments, 2) << "this process and the server";
    EXPECT_NE(segments[0].mode & SHM_DEST, 0u) << "marked for removal while in use";
    server.reset();
    EXPECT_TRUE(ownSegments().empty()) << "detached and gone with the connection";

    server = connectTo(notSharing.display());
    ASSERT_NE(server, nullptr);
    const Grabbed replied = grabScreenAndPart(*server);
    EXPECT_TRUE(ownSegments().empty()) << "no MIT-SHM, no segment";
    const int bytes = server->format().indexed ? 1 : 3;
    EXPECT_TRUE(shared.whole == replied.whole);
    EXPECT_TRUE(shared.part == replied.part);
    EXPECT_TRUE(shared.part == cut(shared.whole, 1001, bytes)) << "the rectangle where it lies";
    if (bytes == 3 && std::string(screen).ends_with("x24")) {
      std::vector<std::uint8_t> painted;
      for (std::uint32_t v : values)
        painted.insert(painted.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)});
      EXPECT_TRUE(shared.whole == painted);
    }
  }
}

// A server that offers MIT-SHM but can't use this process's memory: in an IPC namespace of its own
// it refuses the attach (BadAccess, after the request has gone); over TCP the display counts as one
// on another machine (and the server, which can't tell who the client is, would refuse the segment
// too). The pels come in replies, no segment stays behind, and the refusal reaches none of the
// process's own error handlers.
TEST(X11Server, serverThatCantShareTheMemoryAnswersThePelsInReplies) {
  static bool ownHandlerCalled = false;
  XSetErrorHandler([](::Display*, XErrorEvent*) {
    ownHandlerCalled = true;
    return 0;
  });
  PrivateXvfb reference("1001x900x24");
  PrivateXvfb otherNamespace("1001x900x24", {}, true);
  PrivateXvfb overTcp("1001x900x24", {"-listen", "tcp"});
  ASSERT_FALSE(reference.display().empty() || overTcp.display().empty());
  if (otherNamespace.display().empty()) GTEST_SKIP() << "unshare --ipc is not allowed here";
  const Display painters[] = {Display(reference.display().c_str()),
                              Display(otherNamespace.display().c_str()), Display(overTcp.display().c_str())};
  for (const Display& painter : painters) paintRoot(painter, 11);

  auto server = connectTo(reference.display());
  ASSERT_NE(server, nullptr);
  const Grabbed expected = grabScreenAndPart(*server);
  server.reset();
  for (const std::string& display : {otherNamespace.display(), overTcp.displayOverTcp()}) {
    SCOPED_TRACE(display);
    server = connectTo(display);
    ASSERT_NE(server, nullptr);
    const Grabbed grabbed = grabScreenAndPart(*server);
    EXPECT_TRUE(ownSegments().empty());
    EXPECT_TRUE(grabbed.whole == expected.whole);
    EXPECT_TRUE(grabbed.part == expected.part);
    server.reset();
  }
  EXPECT_FALSE(ownHandlerCalled);
  XSetErrorHandler(nullptr);
}

TEST(X11Server, noDisplayToReach) {
  {
    ScopedEnvironment display("DISPLAY", ":31999");
    EXPECT_EQ(pm::connectX11(), nullptr);
  }
  ScopedEnvironment display("DISPLAY", nullptr);
  EXPECT_EQ(pm::connectX11(), nullptr);
}

}  // namespace
