#include "platform/pm/x11_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/gbm/pels/pel_channel.h"
#include "platform/os/failure.h"
#include "platform/pm/pel_rows.h"

namespace pm {

namespace {

// Keeps Xlib's I/O error handler quiet while it lives. The handler is one for the whole process,
// and Xlib's default one ends the process; a broken connection is reported by the connection's exit
// handler instead (see X11Server), which lets the call fail and the process go on. The previous
// handler comes back when the object goes.
class QuietIOErrors {
 public:
  QuietIOErrors() : previous_(XSetIOErrorHandler(&ignore)) {}
  ~QuietIOErrors() { XSetIOErrorHandler(previous_); }
  QuietIOErrors(const QuietIOErrors&) = delete;
  QuietIOErrors& operator=(const QuietIOErrors&) = delete;

 private:
  static int ignore(::Display*) { return 0; }
  XIOErrorHandler previous_;
};

// Bounds the time the server may take to answer. Xlib waits for a reply without a limit, so a
// thread of the connection's own watches a deadline and, once it passes, shuts the connection's
// socket down: the waiting read then ends as it does for a broken connection. The watcher holds a
// duplicate of the socket, so that it never reaches a descriptor that Xlib has closed meanwhile.
class ReplyDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  ReplyDeadline(int socket, Clock::duration limit)
      : socket_(fcntl(socket, F_DUPFD_CLOEXEC, 0)), limit_(limit), watcher_([this] { watch(); }) {}
  ~ReplyDeadline() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_one();
    watcher_.join();
    if (socket_ >= 0) close(socket_);
  }
  ReplyDeadline(const ReplyDeadline&) = delete;
  ReplyDeadline& operator=(const ReplyDeadline&) = delete;

  // The server must answer what is asked from now on within the limit.
  void restart() {
    {
      std::lock_guard lock(mutex_);
      deadline_ = Clock::now() + limit_;
    }
    changed_.notify_one();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    deadline_.reset();
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (!deadline_) {
        changed_.wait(lock);
      } else if (Clock::now() >= *deadline_) {
        if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
        deadline_.reset();
      } else {
        changed_.wait_until(lock, *deadline_);
      }
    }
  }

  const int socket_;
  const Clock::duration limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> deadline_;
  bool stopping_ = false;
  std::thread watcher_;  // last: it starts once everything it reads is in place
};

// Catches the protocol errors of the requests made while it lives, which the server must answer
// within the connection's deadline. Xlib's error handler is one for the whole process, so the trap
// installs its own only for its lifetime and then puts the previous one back; errors that other
// connections of the same thread meet meanwhile are passed on to that previous handler. (Another
// thread's Xlib errors in that short time are dropped.)
class ErrorTrap {
 public:
  ErrorTrap(::Display* display, ReplyDeadline& deadline)
      : display_(display), deadline_(deadline), outer_(active) {
    previous_ = XSetErrorHandler(&recordError);
    active = this;
    deadline_.restart();
  }
  ~ErrorTrap() {
    XSync(display_, False);
    if (outer_ == nullptr || outer_->display_ != display_) deadline_.clear();  // else it runs on
    active = outer_;
    XSetErrorHandler(previous_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // True when any request made so far in the trap's lifetime failed.
  bool failed() {
    XSync(display_, False);
    return failed_;
  }

 private:
  static int recordError(::Display* display, XErrorEvent* event) {
    ErrorTrap* outermost = nullptr;
    for (ErrorTrap* trap = active; trap != nullptr; trap = trap->outer_) {
      if (trap->display_ == display) {
        trap->failed_ = true;
        return 0;
      }
      outermost = trap;
    }
    // The handler from before the first trap; the inner traps' previous handler is this one.
    return outermost != nullptr && outermost->previous_ != nullptr
               ? outermost->previous_(display, event)
               : 0;
  }
  static thread_local ErrorTrap* active;

  ::Display* display_;
  ReplyDeadline& deadline_;
  ErrorTrap* outer_;
  XErrorHandler previous_ = nullptr;
  bool failed_ = false;
};

thread_local ErrorTrap* ErrorTrap::active = nullptr;

constexpr auto replyTimeLimit = std::chrono::seconds(5);

constexpr int bandBytes = 1 << 20;

// The size of the segment that the server writes a band of pels into. Measured at 3840 x 2160: the
// server's writing took 4.8 ms in bands of 0.5 MiB, 2.0 ms in 2 MiB and 1.7 ms in 8 MiB, but larger
// segments, made anew for every connection, slowed the calls of a procedure that captures
// repeatedly (the kernel finds fewer free huge pages for the next pel array). A band never holds
// less than one row: X pels have at most 32 bits, and a screen at most 65535 columns.
constexpr std::size_t sharedBandBytes = std::size_t{2} << 20;
static_assert(sharedBandBytes >= 65535 * 4);

// A System V shared memory segment of this process's own, mapped here and for the server to attach
// (MIT-SHM). It is marked for removal as soon as it is mapped: it then lasts only while this
// process or the server has it attached, so that no crash of either leaves it behind. (Linux lets
// the server attach a segment that is so marked.)
class SharedSegment {
 public:
  explicit SharedSegment(std::size_t size) : size_(size) {
    info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (info_.shmid < 0) return;
    void* address = shmat(info_.shmid, nullptr, 0);
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (address != reinterpret_cast<void*>(-1)) info_.shmaddr = static_cast<char*>(address);
    info_.readOnly = False;  // the server writes into it
  }
  ~SharedSegment() {
    if (info_.shmaddr != nullptr) shmdt(info_.shmaddr);
  }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  bool mapped() const { return info_.shmaddr != nullptr; }
  std::size_t size() const { return size_; }
  XShmSegmentInfo* info() { return &info_; }

 private:
  std::size_t size_;
  XShmSegmentInfo info_{};
};

// True when the connection runs over a local socket: only then do this process and the server
// share the machine's memory. (A display on another machine may offer MIT-SHM too, and a segment
// id there names another segment, or none.)
bool connectedLocally(::Display* display) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         address.ss_family == AF_UNIX;
}

// The pel value at column x of an image row.
unsigned long pelAt(const XImage* image, const std::uint8_t* row, int x, int y) {
  const bool msb = image->byte_order == MSBFirst;
  switch (image->bits_per_pixel) {
    case 8:
      return row[x];
    case 16: {
      const std::uint8_t* p = row + 2 * x;
      return msb ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
    }
    case 32: {
      const std::uint8_t* p = row + 4 * x;
      return msb ? (static_cast<unsigned long>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3])
                 : (static_cast<unsigned long>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
    }
    default:
      return XGetPixel(const_cast<XImage*>(image), x, y);
  }
}

bool isPlainBgrx(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
         image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff;
}

class X11Server final : public WindowServer {
 public:
  explicit X11Server(::Display* display)
      : display_(display),
        screen_(DefaultScreen(display)),
        root_(RootWindow(display, screen_)),
        visual_(DefaultVisual(display, screen_)),
        depth_(DefaultDepth(display, screen_)),
        deadline_(ConnectionNumber(display), replyTimeLimit) {
    XSetIOErrorExitHandler(display_, &markBroken, &broken_);
  }
  // Closing talks to the server too: it may find the connection broken, or wait for an answer.
  // The server lets go of the shared segment when the connection closes, if not before.
  ~X11Server() override {
    deadline_.restart();
    if (shared_ && !broken_) XShmDetach(display_, shared_->info());
    XCloseDisplay(display_);
  }

  WindowId root() const override { return static_cast<WindowId>(root_); }
  int screenWidth() const override { return DisplayWidth(display_, screen_); }
  int screenHeight() const override { return DisplayHeight(display_, screen_); }

  ScreenFormat format() const override {
    return indexed() ? ScreenFormat{8, true} : ScreenFormat{depth_, false};
  }

  ColorTable colorTable() override {
    if (!colors_) colors_ = readColorMap();
    return *colors_;
  }

  std::uint8_t blackIndex() const override {
    return static_cast<std::uint8_t>(BlackPixel(display_, screen_));
  }

  WindowId activeTopLevel() override {
    ErrorTrap trap(display_, deadline_);
    if (broken_) return 0;
    Window topLevel = None;
    if (const auto windows = readWindows(root_, atom("_NET_ACTIVE_WINDOW"))) {
      if (!windows->empty() && windows->front() != None) topLevel = topLevelOf(windows->front());
      if (topLevel == None) os::noteFailure("X11: the window manager names no active window");
    } else {
      topLevel = focusedClientTopLevel();
    }
    return trap.failed() || broken_ ? 0 : static_cast<WindowId>(topLevel);
  }

  std::optional<ScreenPoint> pointer() override {
    ErrorTrap trap(display_, deadline_);
    if (broken_) return std::nullopt;
    Window rootReturn, child;
    int x, y, windowX, windowY;
    unsigned int mask;
    const bool onScreen =
        XQueryPointer(display_, root_, &rootReturn, &child, &x, &y, &windowX, &windowY, &mask);
    if (!onScreen || trap.failed() || broken_) return std::nullopt;
    return ScreenPoint{x, y};
  }

  WindowId topLevelAt(ScreenPoint point) override {
    ErrorTrap trap(display_, deadline_);
    if (broken_) return 0;
    int x, y;
    Window child = None;
    XTranslateCoordinates(display_, root_, root_, point.x, point.y, &x, &y, &child);
    return trap.failed() || broken_ ? 0 : static_cast<WindowId>(child);
  }

  WindowId clientOf(WindowId window) override {
    if (window == root_) return 0;
    ErrorTrap trap(display_, deadline_);
    if (broken_) return 0;
    const Window client = clientBelow(window);
    return trap.failed() || broken_ ? 0 : static_cast<WindowId>(client);
  }

  WindowId lowestChild(WindowId window) override {
    ErrorTrap trap(display_, deadline_);
    if (broken_) return 0;
    Window lowest = None;
    for (Window child : childrenOf(window)) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, child, &attributes) && attributes.map_state != IsUnmapped) {
        lowest = child;
        break;
      }
    }
    return trap.failed() || broken_ ? 0 : static_cast<WindowId>(lowest);
  }

  std::vector<TitledWindow> switchList() override {
    ErrorTrap trap(display_, deadline_);
    if (broken_) return {};
    std::vector<TitledWindow> list;
    if (const auto clients = readWindows(root_, atom("_NET_CLIENT_LIST"))) {
      for (Window client : *clients) addEntry(list, topLevelOf(client), client);
    } else {
      for (Window child : childrenOf(root_)) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, child, &attributes) || attributes.map_state == IsUnmapped)
          continue;
        const Window client = hasWmState(child) ? child : clientBelow(child);
        addEntry(list, child, client != None ? client : child);
      }
    }
    // A window that went away while the list was read has left an error in the trap but no entry.
    return broken_ ? std::vector<TitledWindow>{} : list;
  }

  std::optional<WindowPlacement> placement(WindowId window) override {
    ErrorTrap trap(display_, deadline_);
    if (broken_) return std::nullopt;
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child;
    if (!XGetWindowAttributes(display_, window, &attributes) ||
        !XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child) || trap.failed() ||
        broken_)
      return std::nullopt;
    const int border = attributes.border_width;
    return WindowPlacement{{x - border, y - border, attributes.width + 2 * border,
                            attributes.height + 2 * border},
                           attributes.map_state == IsViewable};
  }

  // Through memory shared with the server where it can write there for this connection, else in
  // the replies to requests for the pels.
  bool grab(const ScreenRect& area, const PelTarget& target) override {
    ErrorTrap trap(display_, deadline_);
    if (broken_) return false;
    if (SharedSegment* segment = sharedSegment()) return grabShared(*segment, area, target);
    return grabInReplies(area, target);
  }

 private:
  // The segment shared with the server, made and attached on the first grab; null when the server
  // can't write into this process's memory: the connection is not local, the server lacks MIT-SHM,
  // or it refuses the segment (BadAccess from a server that runs as another user or in another IPC
  // namespace, which comes only after the attach request has gone: the trap's sync waits for it).
  SharedSegment* sharedSegment() {
    if (!sharedTried_) {
      sharedTried_ = true;
      shared_ = attachSharedSegment();
    }
    return shared_.get();
  }

  std::unique_ptr<SharedSegment> attachSharedSegment() {
    if (!connectedLocally(display_) || !XShmQueryExtension(display_)) return nullptr;
    auto segment = std::make_unique<SharedSegment>(sharedBandBytes);
    if (!segment->mapped()) return nullptr;
    ErrorTrap trap(display_, deadline_);
    XShmAttach(display_, segment->info());
    if (trap.failed() || broken_) return nullptr;
    return segment;
  }

  // The server writes each band into the segment, which holds as many whole rows as fit.
  bool grabShared(SharedSegment& segment, const ScreenRect& area, const PelTarget& target) {
    const int bandRows = rowsThatFit(segment, area.width);
    if (bandRows < 1) return false;  // Xlib had no memory for an image
    for (int top = 0; top < area.height; top += bandRows) {
      XImage* image = sharedImage(segment, area.width, std::min(bandRows, area.height - top));
      if (image == nullptr) return false;
      deadline_.restart();  // each band is one answer, however large the whole area
      const bool read =
          XShmGetImage(display_, root_, image, area.x, area.y + top, AllPlanes) && !broken_;
      const PelTarget band{target.topLeft + top * target.rowStep, target.rowStep, target.bitCount};
      const bool converted = read && convert(image, band);
      XDestroyImage(image);  // the image's own structure alone: the pels stay in the segment
      if (!converted) return false;
    }
    return true;
  }

  // How many rows of `width` pels the segment holds, as Xlib lays them out; 0 when Xlib fails.
  int rowsThatFit(SharedSegment& segment, int width) {
    XImage* row = sharedImage(segment, width, 1);
    if (row == nullptr) return 0;
    const auto rowBytes = static_cast<std::size_t>(row->bytes_per_line);
    XDestroyImage(row);
    return static_cast<int>(segment.size() / rowBytes);
  }

  // An image of `width` by `height` pels in the segment's memory, from its start.
  XImage* sharedImage(SharedSegment& segment, int width, int height) {
    return XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap,
                           segment.info()->shmaddr, segment.info(), static_cast<unsigned>(width),
                           static_cast<unsigned>(height));
  }

  bool grabInReplies(const ScreenRect& area, const PelTarget& target) {
    // In bands of about a mebibyte: one reply of a whole screen costs Xlib several times as much
    // as the same pels in bands (measured: 1920x1080 at 24 bits, 18 ms against 7 ms).
    const int bandRows = std::max(1, bandBytes / (4 * area.width));
    for (int top = 0; top < area.height; top += bandRows) {
      deadline_.restart();  // each band is one answer, however large the whole area
      const int rows = std::min(bandRows, area.height - top);
      XImage* image = XGetImage(display_, root_, area.x, area.y + top,
                                static_cast<unsigned>(area.width), static_cast<unsigned>(rows),
                                AllPlanes, ZPixmap);
      if (image == nullptr) return false;  // a refused request answers no image
      const PelTarget band{target.topLeft + top * target.rowStep, target.rowStep, target.bitCount};
      const bool converted = convert(image, band);
      XDestroyImage(image);
      if (!converted) return false;
    }
    return true;
  }

  static void markBroken(::Display*, void* broken) {
    os::noteFailure("X11: the connection broke, or the server left a request unanswered for 5 s");
    *static_cast<bool*>(broken) = true;
  }

  bool indexed() const {
    const int visualClass = visual_->c_class;
    return depth_ <= 8 && (visualClass == PseudoColor || visualClass == StaticColor ||
                           visualClass == GrayScale || visualClass == StaticGray);
  }

  Atom atom(const char* name) { return XInternAtom(display_, name, True); }

  // A whole property of `window` as Xlib returns it (of `requested` type, or any type), or none
  // when the window lacks it.
  struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    std::unique_ptr<unsigned char, int (*)(void*)> data{nullptr, XFree};
  };
  std::optional<Property> readProperty(Window window, Atom property, Atom requested) {
    if (property == None) return std::nullopt;
    Property p;
    unsigned long after;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, window, property, 0, LONG_MAX / 4, False,
                                          requested, &p.type, &p.format, &p.count, &after, &data);
    p.data.reset(data);
    if (status != Success || p.type == None) return std::nullopt;
    return p;
  }

  // The 32-bit items of a window-typed property; none when the window lacks the property.
  std::optional<std::vector<Window>> readWindows(Window window, Atom property) {
    const auto p = readProperty(window, property, XA_WINDOW);
    if (!p || p->type != XA_WINDOW || p->format != 32) return std::nullopt;
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(p->data.get());
    return std::vector<Window>(items, items + p->count);
  }

  // A text property in UTF-8, whatever type the client declared for it: some clients (xdotool
  // among them) store _NET_WM_NAME as STRING.
  std::optional<std::string> readUtf8(Window window, Atom property) {
    const auto p = readProperty(window, property, AnyPropertyType);
    if (!p || p->format != 8) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(p->data.get()), p->count);
  }

  // WM_NAME in UTF-8: Latin-1 (STRING) is converted here, compound text by Xlib.
  std::string wmName(Window window) {
    XTextProperty property{};
    if (!XGetWMName(display_, window, &property) || property.value == nullptr) return {};
    std::string text;
    const auto* bytes = property.value;
    if (property.encoding == XA_STRING) {
      for (unsigned long i = 0; i < property.nitems; ++i) {
        if (bytes[i] < 0x80) {
          text += static_cast<char>(bytes[i]);
        } else {
          text += static_cast<char>(0xC0 | bytes[i] >> 6);
          text += static_cast<char>(0x80 | (bytes[i] & 0x3F));
        }
      }
    } else {
      char** list = nullptr;
      int count = 0;
      if (Xutf8TextPropertyToTextList(display_, &property, &list, &count) >= Success && count > 0)
        text = list[0];
      else
        text.assign(reinterpret_cast<const char*>(bytes), property.nitems);
      if (list != nullptr) XFreeStringList(list);
    }
    XFree(property.value);
    return text;
  }

  std::string titleOf(Window window) {
    if (auto name = readUtf8(window, atom("_NET_WM_NAME"))) return *name;
    return wmName(window);
  }

  void addEntry(std::vector<TitledWindow>& list, Window frame, Window client) {
    if (frame == None) return;
    list.push_back({static_cast<WindowId>(frame), titleOf(client)});
  }

  // Children from the bottom of the stack up; empty when the window has gone.
  std::vector<Window> childrenOf(Window window) {
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> list;
    if (XQueryTree(display_, window, &rootReturn, &parent, &children, &count))
      list.assign(children, children + count);
    if (children != nullptr) XFree(children);
    return list;
  }

  Window parentOf(Window window) {
    Window rootReturn, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, window, &rootReturn, &parent, &children, &count)) parent = None;
    if (children != nullptr) XFree(children);
    return parent;
  }

  // The child of the root that contains the window (the root for the root); None when it has gone.
  Window topLevelOf(Window window) {
    while (window != None && window != root_) {
      const Window parent = parentOf(window);
      if (parent == root_) return window;
      window = parent;
    }
    return window;
  }

  // Without a window manager's word on the active window, the top-level window that holds the
  // input focus, when it is a client's: one that the window manager manages (it is or holds a
  // window with WM_STATE), or where no window manager runs, any viewable one. A window manager may
  // hold the focus in a window of its own while no client is active (openbox does, in a 1 x 1
  // window off the screen), which is no answer. None when there is no such window.
  Window focusedClientTopLevel() {
    Window focus = None;
    int revert;
    XGetInputFocus(display_, &focus, &revert);
    const Window topLevel = focus == None || focus == PointerRoot ? None : topLevelOf(focus);
    if (topLevel == None || topLevel == root_) {
      os::noteFailure("X11: the input focus is in no window");
      return None;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, topLevel, &attributes) ||
        attributes.map_state != IsViewable) {
      os::noteFailure("X11: the window with the input focus is not shown");
      return None;
    }
    if (windowManagerRuns() && !hasWmState(topLevel) && clientBelow(topLevel) == None) {
      os::noteFailure("X11: the input focus is in a window of the window manager's own");
      return None;
    }
    return topLevel;
  }

  // A window manager redirects the requests that map and configure the root's children, and only
  // one client at a time can select that on the root.
  bool windowManagerRuns() {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, root_, &attributes) &&
           (attributes.all_event_masks & SubstructureRedirectMask) != 0;
  }

  bool hasWmState(Window window) {
    const Atom wmState = atom("WM_STATE");
    if (wmState == None) return false;
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, window, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    if (data != nullptr) XFree(data);
    return type != None;
  }

  // The nearest window below `window` that carries WM_STATE, searched level by level; None if none.
  Window clientBelow(Window window) {
    std::deque<Window> pending(1, window);
    while (!pending.empty()) {
      for (Window child : childrenOf(pending.front())) {
        if (hasWmState(child)) return child;
        pending.push_back(child);
      }
      pending.pop_front();
    }
    return None;
  }

  ColorTable readColorMap() {
    ColorTable table{};
    const int entries = std::min(visual_->map_entries, static_cast<int>(table.size()));
    if (entries <= 0) return table;
    std::vector<XColor> cells(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) cells[i].pixel = static_cast<unsigned long>(i);
    ErrorTrap trap(display_, deadline_);
    XQueryColors(display_, DefaultColormap(display_, screen_), cells.data(), entries);
    if (trap.failed() || broken_) return table;
    for (int i = 0; i < entries; ++i)
      table[i] = Rgb{static_cast<std::uint8_t>(cells[i].red >> 8),
                     static_cast<std::uint8_t>(cells[i].green >> 8),
                     static_cast<std::uint8_t>(cells[i].blue >> 8)};
    return table;
  }

  bool convert(const XImage* image, const PelTarget& target) {
    if (target.bitCount == 8) {
      if (!indexed()) return false;
      forEachRow(image, target, [&](const std::uint8_t* in, std::uint8_t* out, int y) {
        for (int x = 0; x < image->width; ++x) out[x] = static_cast<std::uint8_t>(pelAt(image, in, x, y));
      });
      return true;
    }
    if (target.bitCount != 24) return false;
    if (indexed()) {
      const ColorTable colors = colorTable();
      forEachRow(image, target, [&](const std::uint8_t* in, std::uint8_t* out, int y) {
        for (int x = 0; x < image->width; ++x, out += 3) {
          const Rgb& c = colors[pelAt(image, in, x, y) & 0xFF];
          out[0] = c.blue, out[1] = c.green, out[2] = c.red;
        }
      });
    } else if (isPlainBgrx(image)) {
      forEachRow(image, target, [&](const std::uint8_t* in, std::uint8_t* out, int) {
        copyBgrxToBgr(in, image->width, out);
      });
    } else {
      // Pel values and masks of X visuals have at most 32 bits (the deepest visual).
      const gbm::MaskedChannel red(static_cast<std::uint32_t>(image->red_mask));
      const gbm::MaskedChannel green(static_cast<std::uint32_t>(image->green_mask));
      const gbm::MaskedChannel blue(static_cast<std::uint32_t>(image->blue_mask));
      forEachRow(image, target, [&](const std::uint8_t* in, std::uint8_t* out, int y) {
        for (int x = 0; x < image->width; ++x, out += 3) {
          const auto pel = static_cast<std::uint32_t>(pelAt(image, in, x, y));
          out[0] = blue.level(pel), out[1] = green.level(pel), out[2] = red.level(pel);
        }
      });
    }
    return true;
  }

  template <typename ConvertRow>
  static void forEachRow(const XImage* image, const PelTarget& target, ConvertRow convertRow) {
    for (int y = 0; y < image->height; ++y) {
      const auto* in = reinterpret_cast<const std::uint8_t*>(image->data) +
                       static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
      convertRow(in, target.topLeft + y * target.rowStep, y);
    }
  }

  QuietIOErrors quietIOErrors_;  // first: quiet until the display is closed
  ::Display* display_;
  int screen_;
  Window root_;
  Visual* visual_;
  int depth_;
  ReplyDeadline deadline_;
  bool broken_ = false;
  std::optional<ColorTable> colors_;
  bool sharedTried_ = false;
  std::unique_ptr<SharedSegment> shared_;  // after the display: unmapped once it is closed
};

// A connection to the local socket of X display `number`: the abstract name that X servers on
// Linux listen on, or the file of the same name.
struct LocalConnection {
  int fd = -1;        // -1 when neither takes the connection
  bool busy = false;  // the server's queue of connections is full: it has long stopped taking them
};
LocalConnection connectLocalSocket(int number) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  LocalConnection connection;
  for (const bool abstract : {true, false}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return connection;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      connection.fd = fd;
      return connection;
    }
    connection.busy = connection.busy || errno == EAGAIN;
    close(fd);
  }
  return connection;
}

// False when the local X server that DISPLAY names takes no connection or leaves its opening
// unanswered for the time limit: Xlib would wait for it without a limit. Any answer counts, a
// refusal for want of authorisation too. Displays on other machines are left to Xlib.
bool localServerAnswers() {
  char* host = nullptr;
  int number = 0;
  if (xcb_parse_display(nullptr, &host, &number, nullptr) == 0) return true;
  const bool local = *host == '\0' || std::strcmp(host, "unix") == 0;
  std::free(host);
  if (!local) return true;
  const LocalConnection connection = connectLocalSocket(number);
  if (connection.fd < 0) return !connection.busy;  // no server there: Xlib says so at once
  const int fd = connection.fd;
  // The opening of a connection setup for protocol version 0.0, which the server refuses at once.
  // The asking thus never becomes a client: a server that resets when its last client leaves
  // (as Xvfb and Xorg do by default) must not reset for the question alone.
  static constexpr std::uint8_t opening[12] = {'l', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  pollfd answer{fd, POLLIN, 0};
  const bool answered =
      send(fd, opening, sizeof opening, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof opening) &&
      poll(&answer, 1, static_cast<int>(std::chrono::milliseconds(replyTimeLimit).count())) == 1;
  close(fd);
  return answered;
}

}  // namespace

std::unique_ptr<WindowServer> connectX11() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    os::noteFailure("X11: DISPLAY is not set");
    return nullptr;
  }
  if (!localServerAnswers()) {
    os::noteFailure("X11: the server of display %s does not answer", name);
    return nullptr;
  }
  ::Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    os::noteFailure("X11: display %s cannot be opened", name);
    return nullptr;
  }
  try {
    return std::make_unique<X11Server>(display);
  } catch (const std::system_error&) {
    // No thread to watch the deadline (the process is at its limit): the server can't be used
    // safely, so it counts as out of reach.
    XCloseDisplay(display);
    return nullptr;
  } catch (...) {
    XCloseDisplay(display);
    throw;
  }
}

}  // namespace pm
