// The X11 window server against a real X server (run by with_x.sh): the switch list and the windows
// it names, windows that go away, a connection that breaks, and no display at all.
// GoogleTest comes before Xlib, whose macros (None among them) would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/pm/pm.h"
#include "platform/pm/x11_server.h"

extern char** environ;

namespace {

// A second connection of the test's own, for looking at the display and making windows on it.
class Display {
 public:
  Display() : display_(XOpenDisplay(nullptr)) {}
  ~Display() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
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

// An X server of the test's own, which it can take away at any moment.
class PrivateXvfb {
 public:
  PrivateXvfb() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string fd = std::to_string(pipeFds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "64x48x24",
                          "-nolisten", "tcp", nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    // The server writes its display number when it is ready and the line feed after it: until the
    // line feed has come, the server may not take connections yet.
    std::string text;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') text += c;
    close(pipeFds[0]);
    if (c != '\n' || text.empty()) return;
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

 private:
  pid_t pid_ = -1;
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

TEST(X11Server, connectionThatBreaksFailsEveryLaterQueryWithoutEndingTheProcess) {
  PrivateXvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty());
  std::unique_ptr<pm::WindowServer> server;
  {
    ScopedEnvironment display("DISPLAY", xvfb.display().c_str());
    server = pm::connectX11();
  }
  ASSERT_NE(server, nullptr);
  EXPECT_TRUE(server->placement(server->root()));
  xvfb.stop();

  EXPECT_FALSE(server->placement(server->root()));
  EXPECT_TRUE(server->switchList().empty());
  EXPECT_FALSE(server->pointer());
  std::uint8_t pels[4 * 3];
  EXPECT_FALSE(server->grab({0, 0, 4, 1}, {pels, 0, 24}));
  server.reset();  // closing the broken connection ends nothing either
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
