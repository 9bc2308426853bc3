#include "platform/pm/wayland_server.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/failure.h"
#include "platform/pm/portal_server.h"
#include "platform/pm/sway_ipc.h"
#include "platform/pm/wayland_desktop.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace pm {

namespace {

// How long a grab waits for the compositor's pels (an output that does not render, one that is
// switched off say, never delivers a frame), and a round trip for the compositor's answer (a
// compositor that is stopped gives none).
constexpr std::chrono::seconds grabTimeout{5};
constexpr std::chrono::seconds answerTimeout{5};

// The versions of the globals that this client speaks.
constexpr std::uint32_t shmVersion = 1;
constexpr std::uint32_t outputVersion = 3;
constexpr std::uint32_t xdgOutputVersion = 3;
constexpr std::uint32_t screencopyVersion = 3;
constexpr std::uint32_t toplevelVersion = 3;

// wl_shm formats (fourcc codes, apart from the first two) whose pels this client reads.
constexpr std::uint32_t formatXbgr8888 = 0x34324258;  // 'XB24'
constexpr std::uint32_t formatAbgr8888 = 0x34324241;  // 'AB24'

std::optional<Picture::Layout> layoutOf(std::uint32_t format) {
  switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888:
      return Picture::Layout::bgrx;  // little-endian words: blue, green, red, unused in memory
    case formatXbgr8888:
    case formatAbgr8888:
      return Picture::Layout::rgbx;
    default:
      return std::nullopt;
  }
}

// Calls the listener member function `F` of the object that a proxy's user data points at.
// Listeners are tables of functions that take the user data and the proxy first.
template <auto F>
struct Forward;
template <typename C, typename... A, void (C::*F)(A...)>
struct Forward<F> {
  template <typename Proxy>
  static void call(void* data, Proxy*, A... args) {
    (static_cast<C*>(data)->*F)(args...);
  }
};

struct Output {
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  std::int32_t x = 0, y = 0;  // wl_output's position, used when xdg-output is missing
  std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
  std::int32_t scale = 1;
  std::int32_t modeWidth = 0, modeHeight = 0;
  std::optional<ScreenRect> logical;  // from xdg-output

  // Where the output lies in the compositor's layout.
  ScreenRect layoutRect() const {
    if (logical) return *logical;
    const bool turned = transform % 2 == 1;  // 90 or 270 degrees, flipped or not
    const int s = std::max(1, scale);
    return {x, y, (turned ? modeHeight : modeWidth) / s, (turned ? modeWidth : modeHeight) / s};
  }

  void geometry(std::int32_t px, std::int32_t py, std::int32_t, std::int32_t, std::int32_t,
                const char*, const char*, std::int32_t t) {
    x = px, y = py, transform = t;
  }
  void mode(std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
    if (flags & WL_OUTPUT_MODE_CURRENT) modeWidth = width, modeHeight = height;
  }
  void done() {}
  void setScale(std::int32_t factor) { scale = factor; }
  void logicalPosition(std::int32_t px, std::int32_t py) {
    ScreenRect r = logical.value_or(ScreenRect{0, 0, 0, 0});
    r.x = px, r.y = py;
    logical = r;
  }
  void logicalSize(std::int32_t width, std::int32_t height) {
    ScreenRect r = logical.value_or(ScreenRect{0, 0, 0, 0});
    r.width = width, r.height = height;
    logical = r;
  }
  void xdgDone() {}
  void name(const char*) {}
  void description(const char*) {}

  static constexpr wl_output_listener listener{
      Forward<&Output::geometry>::call, Forward<&Output::mode>::call, Forward<&Output::done>::call,
      Forward<&Output::setScale>::call, Forward<&Output::name>::call,
      Forward<&Output::description>::call};
  static constexpr zxdg_output_v1_listener xdgListener{
      Forward<&Output::logicalPosition>::call, Forward<&Output::logicalSize>::call,
      Forward<&Output::xdgDone>::call, Forward<&Output::name>::call,
      Forward<&Output::description>::call};
};

struct Toplevel {
  zwlr_foreign_toplevel_handle_v1* handle = nullptr;
  std::string title;
  std::string appId;
  bool activated = false;
  bool closed = false;

  void setTitle(const char* text) { title = text; }
  void setAppId(const char* text) { appId = text; }
  void outputEnter(wl_output*) {}
  void outputLeave(wl_output*) {}
  void state(wl_array* states) {
    activated = false;
    const auto* items = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof *items; ++i)
      if (items[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) activated = true;
  }
  void done() {}
  void close() { closed = true; }
  void parent(zwlr_foreign_toplevel_handle_v1*) {}

  static constexpr zwlr_foreign_toplevel_handle_v1_listener listener{
      Forward<&Toplevel::setTitle>::call,    Forward<&Toplevel::setAppId>::call,
      Forward<&Toplevel::outputEnter>::call, Forward<&Toplevel::outputLeave>::call,
      Forward<&Toplevel::state>::call,       Forward<&Toplevel::done>::call,
      Forward<&Toplevel::close>::call,       Forward<&Toplevel::parent>::call};
};

// A shared-memory buffer that the compositor copies an output into.
class ShmBuffer {
 public:
  ShmBuffer(wl_shm* shm, std::uint32_t format, int width, int height, int stride)
      : size_(static_cast<std::size_t>(stride) * height) {
    const int fd = memfd_create("vesmarin-capture", MFD_CLOEXEC);
    if (fd < 0) return;
    if (ftruncate(fd, static_cast<off_t>(size_)) == 0) {
      // Populated at once: the compositor fills every page, and faulting them in one by one while
      // they are read showed as 5 to 8 % of a capture's profile.
      void* pels = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
      if (pels != MAP_FAILED) {
        pels_ = static_cast<std::uint8_t*>(pels);
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size_));
        buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
        wl_shm_pool_destroy(pool);
      }
    }
    ::close(fd);
  }
  ~ShmBuffer() {
    if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
    if (pels_ != nullptr) munmap(pels_, size_);
  }
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* buffer() const { return buffer_; }
  const std::uint8_t* pels() const { return pels_; }

 private:
  std::size_t size_;
  std::uint8_t* pels_ = nullptr;
  wl_buffer* buffer_ = nullptr;
};

// One output's frame of a grab, from the request to the copied pels.
struct FrameCapture {
  const Output* output = nullptr;
  zwlr_screencopy_frame_v1* frame = nullptr;
  std::optional<Picture::Layout> layout;
  std::uint32_t format = 0;
  int width = 0, height = 0, stride = 0;
  bool described = false;  // every buffer offer has arrived
  bool yInverted = false;
  bool ready = false;
  bool failed = false;
  std::unique_ptr<ShmBuffer> buffer;

  ~FrameCapture() {
    if (frame != nullptr) zwlr_screencopy_frame_v1_destroy(frame);
  }

  void offerShm(std::uint32_t f, std::uint32_t w, std::uint32_t h, std::uint32_t s) {
    // The first offer that this client can read wins; sizes must make a buffer it can map.
    if (layout || !layoutOf(f) || w == 0 || h == 0 || s < 4 * w || w > 1u << 15 || h > 1u << 15)
      return;
    layout = layoutOf(f), format = f;
    width = static_cast<int>(w), height = static_cast<int>(h), stride = static_cast<int>(s);
    if (zwlr_screencopy_frame_v1_get_version(frame) < 3) described = true;
  }
  void setFlags(std::uint32_t flags) { yInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT; }
  void setReady(std::uint32_t, std::uint32_t, std::uint32_t) { ready = true; }
  void setFailed() { failed = true; }
  void damage(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
  void offerDmabuf(std::uint32_t, std::uint32_t, std::uint32_t) {}
  void offersDone() { described = true; }

  static constexpr zwlr_screencopy_frame_v1_listener listener{
      Forward<&FrameCapture::offerShm>::call,  Forward<&FrameCapture::setFlags>::call,
      Forward<&FrameCapture::setReady>::call,  Forward<&FrameCapture::setFailed>::call,
      Forward<&FrameCapture::damage>::call,    Forward<&FrameCapture::offerDmabuf>::call,
      Forward<&FrameCapture::offersDone>::call};

  // The copied pels, rows from the top of the output down.
  Picture picture() const {
    const std::uint8_t* top = buffer->pels();
    std::ptrdiff_t step = stride;
    if (yInverted) top += static_cast<std::ptrdiff_t>(height - 1) * stride, step = -step;
    // The frame holds the output's pels as the output has them: turned and flipped only on the
    // screen.
    return {top, step, width, height, *layout, output->transform};
  }
};

class WlrootsServer final : public WaylandDesktop {
 public:
  explicit WlrootsServer(wl_display* display) : display_(display) {}
  ~WlrootsServer() override;
  WlrootsServer(const WlrootsServer&) = delete;
  WlrootsServer& operator=(const WlrootsServer&) = delete;

  // Binds the globals and learns the outputs; false when the compositor lacks screen-copy.
  bool start();

  int screenWidth() const override { return desktop_.width; }
  int screenHeight() const override { return desktop_.height; }

  WindowId activeTopLevel() override {
    const auto& list = toplevels();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i]->activated && !list[i]->closed) return frameId(i);
    return 0;
  }

  WindowId topLevelAt(ScreenPoint point) override {
    // Floating windows lie above the tiled ones, the later above the earlier.
    const auto& windows = placedWindows();
    for (bool floating : {true, false}) {
      for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
        const ScreenRect& f = w->window.frame;
        if (w->window.floating == floating && w->window.visible && point.x >= f.x &&
            point.y >= f.y && point.x - f.x < f.width && point.y - f.y < f.height)
          return frameId(w->toplevel);
      }
    }
    return 0;
  }

  WindowId clientOf(WindowId window) override {
    return isFrame(window) && toplevelOf(window) < toplevels().size() ? window + 1 : 0;
  }

  // The windows in the order they were mapped, as far as the compositor's interface tells it, then
  // the toplevels that it does not show.
  std::vector<TitledWindow> switchList() override {
    const auto& all = toplevels();
    std::vector<bool> listed(all.size(), false);
    std::vector<TitledWindow> list;
    const auto add = [&](std::size_t toplevel) {
      if (listed[toplevel] || all[toplevel]->closed) return;
      listed[toplevel] = true;
      list.push_back({frameId(toplevel), all[toplevel]->title});
    };
    std::vector<PlacedWindow> mapped = placedWindows();
    std::sort(mapped.begin(), mapped.end(),
              [](const PlacedWindow& a, const PlacedWindow& b) { return a.window.id < b.window.id; });
    for (const PlacedWindow& placed : mapped) add(placed.toplevel);
    for (std::size_t i = 0; i < all.size(); ++i) add(i);
    return list;
  }

  std::optional<WindowPlacement> placement(WindowId window) override {
    if (window == rootId) return WindowPlacement{{0, 0, desktop_.width, desktop_.height}, true};
    if (window < firstFrameId) return std::nullopt;
    const std::size_t index = toplevelOf(window);
    for (const PlacedWindow& placed : placedWindows()) {
      if (placed.toplevel != index) continue;
      return WindowPlacement{isFrame(window) ? placed.window.frame : placed.window.interior,
                             placed.window.visible};
    }
    return std::nullopt;
  }

  bool grab(const ScreenRect& area, const PelTarget& target) override;

 private:
  // Window ids: 1 the desktop, then two per toplevel: its frame (even) and its interior (odd).
  static constexpr WindowId firstFrameId = 2;
  static WindowId frameId(std::size_t toplevel) {
    return firstFrameId + 2 * static_cast<WindowId>(toplevel);
  }
  static bool isFrame(WindowId window) { return window >= firstFrameId && window % 2 == 0; }
  static std::size_t toplevelOf(WindowId window) { return (window - firstFrameId) / 2; }

  // A sway window in screen coordinates and the toplevel that it is.
  struct PlacedWindow {
    SwayWindow window;
    std::size_t toplevel;
    std::size_t treeIndex;  // the window's place in the tree's order
  };

  void global(std::uint32_t name, const char* interface, std::uint32_t version);
  void globalRemove(std::uint32_t) {}
  void addToplevel(zwlr_foreign_toplevel_handle_v1* handle);
  void toplevelsFinished() {}

  static constexpr wl_registry_listener registryListener{Forward<&WlrootsServer::global>::call,
                                                         Forward<&WlrootsServer::globalRemove>::call};
  static constexpr zwlr_foreign_toplevel_manager_v1_listener toplevelManagerListener{
      Forward<&WlrootsServer::addToplevel>::call, Forward<&WlrootsServer::toplevelsFinished>::call};

  const std::vector<std::unique_ptr<Toplevel>>& toplevels();
  const std::vector<PlacedWindow>& placedWindows();
  // Dispatches events until `done` holds; false when the connection fails or time runs out first.
  template <typename Done>
  bool dispatchUntil(Done done, std::chrono::steady_clock::time_point deadline);
  // Dispatches every event that the compositor sends before it answers a sync request; false when
  // it does not answer in time.
  bool roundtrip();

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
  zwlr_screencopy_manager_v1* screencopy_ = nullptr;
  zwlr_foreign_toplevel_manager_v1* toplevelManager_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  ScreenRect desktop_{0, 0, 0, 0};  // in layout coordinates
  struct Global {
    std::uint32_t name;
    std::uint32_t version;
  };
  std::optional<Global> toplevelGlobal_;
  // Read when first needed: a capture of the desktop asks for no windows.
  bool toplevelsRead_ = false;
  std::vector<std::unique_ptr<Toplevel>> toplevels_;
  std::optional<std::vector<PlacedWindow>> placedWindows_;
};

void WlrootsServer::global(std::uint32_t name, const char* interface, std::uint32_t version) {
  const auto bind = [&](const wl_interface& kind, std::uint32_t highest) {
    return wl_registry_bind(registry_, name, &kind, std::min(version, highest));
  };
  if (std::strcmp(interface, wl_shm_interface.name) == 0 && shm_ == nullptr) {
    shm_ = static_cast<wl_shm*>(bind(wl_shm_interface, shmVersion));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    auto output = std::make_unique<Output>();
    output->output = static_cast<wl_output*>(bind(wl_output_interface, outputVersion));
    wl_output_add_listener(output->output, &Output::listener, output.get());
    outputs_.push_back(std::move(output));
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
             xdgOutputManager_ == nullptr) {
    xdgOutputManager_ =
        static_cast<zxdg_output_manager_v1*>(bind(zxdg_output_manager_v1_interface, xdgOutputVersion));
  } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
             screencopy_ == nullptr) {
    screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(
        bind(zwlr_screencopy_manager_v1_interface, screencopyVersion));
  } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
    // Bound when windows are first needed (toplevels()): a capture of the desktop needs none.
    toplevelGlobal_ = {name, std::min(version, toplevelVersion)};
  }
}

void WlrootsServer::addToplevel(zwlr_foreign_toplevel_handle_v1* handle) {
  auto toplevel = std::make_unique<Toplevel>();
  toplevel->handle = handle;
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &Toplevel::listener, toplevel.get());
  toplevels_.push_back(std::move(toplevel));
}

bool WlrootsServer::start() {
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &registryListener, this);
  if (!roundtrip() || screencopy_ == nullptr || shm_ == nullptr) return false;
  if (xdgOutputManager_ != nullptr) {
    for (auto& output : outputs_) {
      output->xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output->output);
      zxdg_output_v1_add_listener(output->xdgOutput, &Output::xdgListener, output.get());
    }
  }
  if (!roundtrip()) return false;
  std::vector<ScreenRect> rects;
  for (const auto& output : outputs_) rects.push_back(output->layoutRect());
  desktop_ = boundingBox(rects);
  return true;
}

WlrootsServer::~WlrootsServer() {
  for (const auto& toplevel : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
  if (toplevelManager_ != nullptr) {
    zwlr_foreign_toplevel_manager_v1_stop(toplevelManager_);
    zwlr_foreign_toplevel_manager_v1_destroy(toplevelManager_);
  }
  for (auto& output : outputs_) {
    if (output->xdgOutput != nullptr) zxdg_output_v1_destroy(output->xdgOutput);
    if (wl_output_get_version(output->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
      wl_output_release(output->output);
    else
      wl_output_destroy(output->output);
  }
  if (xdgOutputManager_ != nullptr) zxdg_output_manager_v1_destroy(xdgOutputManager_);
  if (screencopy_ != nullptr) zwlr_screencopy_manager_v1_destroy(screencopy_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

const std::vector<std::unique_ptr<Toplevel>>& WlrootsServer::toplevels() {
  if (toplevelsRead_ || !toplevelGlobal_) return toplevels_;
  toplevelsRead_ = true;
  toplevelManager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
      wl_registry_bind(registry_, toplevelGlobal_->name,
                       &zwlr_foreign_toplevel_manager_v1_interface, toplevelGlobal_->version));
  zwlr_foreign_toplevel_manager_v1_add_listener(toplevelManager_, &toplevelManagerListener, this);
  // The manager announces every toplevel when it is bound, each followed by its title, app id,
  // state and done.
  roundtrip();
  return toplevels_;
}

const std::vector<WlrootsServer::PlacedWindow>& WlrootsServer::placedWindows() {
  if (placedWindows_) return *placedWindows_;
  placedWindows_.emplace();
  const auto& all = toplevels();
  const auto windows = swayWindows();
  if (!windows) return *placedWindows_;
  // A toplevel is the view with its title, of its app id where several have the title. Among views
  // that look alike the newest (highest id) is matched first, since wlroots announces the newest
  // toplevel first.
  std::vector<bool> taken(windows->size(), false);
  for (std::size_t t = 0; t < all.size(); ++t) {
    std::optional<std::size_t> match;
    const auto better = [&](std::size_t w) {
      const SwayWindow& candidate = (*windows)[w];
      if (!match) return true;
      const SwayWindow& best = (*windows)[*match];
      const bool candidateApp = candidate.appId == all[t]->appId, bestApp = best.appId == all[t]->appId;
      return candidateApp != bestApp ? candidateApp : candidate.id > best.id;
    };
    for (std::size_t w = 0; w < windows->size(); ++w)
      if (!taken[w] && (*windows)[w].title == all[t]->title && better(w)) match = w;
    if (!match) continue;
    taken[*match] = true;
    SwayWindow window = (*windows)[*match];
    for (ScreenRect* r : {&window.frame, &window.interior}) r->x -= desktop_.x, r->y -= desktop_.y;
    placedWindows_->push_back({std::move(window), t, *match});
  }
  // In the tree's order, which topLevelAt reads as the stacking order.
  std::sort(placedWindows_->begin(), placedWindows_->end(),
            [](const PlacedWindow& a, const PlacedWindow& b) { return a.treeIndex < b.treeIndex; });
  return *placedWindows_;
}

template <typename Done>
bool WlrootsServer::dispatchUntil(Done done, std::chrono::steady_clock::time_point deadline) {
  while (!done()) {
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) return false;
    }
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display_);
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd connection{wl_display_get_fd(display_), POLLIN, 0};
    if (left.count() <= 0 || poll(&connection, 1, static_cast<int>(left.count())) <= 0) {
      wl_display_cancel_read(display_);
      return false;
    }
    if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0)
      return false;
  }
  return true;
}

bool WlrootsServer::roundtrip() {
  bool answered = false;
  static constexpr wl_callback_listener listener{
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback* sync = wl_display_sync(display_);
  wl_callback_add_listener(sync, &listener, &answered);
  const bool done =
      dispatchUntil([&] { return answered; }, std::chrono::steady_clock::now() + answerTimeout);
  wl_callback_destroy(sync);
  return done;
}

bool WlrootsServer::grab(const ScreenRect& area, const PelTarget& target) {
  const auto deadline = std::chrono::steady_clock::now() + grabTimeout;
  // One frame of every output that shows a part of the area, all requested at once.
  std::vector<std::unique_ptr<FrameCapture>> captures;
  for (const auto& output : outputs_) {
    ScreenRect place = output->layoutRect();
    place.x -= desktop_.x, place.y -= desktop_.y;
    const ScreenRect part = intersection(place, area);
    if (part.width <= 0 || part.height <= 0) continue;
    auto capture = std::make_unique<FrameCapture>();
    capture->output = output.get();
    capture->frame = zwlr_screencopy_manager_v1_capture_output(screencopy_, 0, output->output);
    zwlr_screencopy_frame_v1_add_listener(capture->frame, &FrameCapture::listener, capture.get());
    captures.push_back(std::move(capture));
  }
  const auto all = [&](auto state) {
    return [&, state] {
      return std::all_of(captures.begin(), captures.end(), [&](const auto& c) {
        return c->failed || (*c).*state;
      });
    };
  };
  if (!dispatchUntil(all(&FrameCapture::described), deadline)) return false;
  for (auto& capture : captures) {
    if (capture->failed || !capture->layout) return false;
    capture->buffer = std::make_unique<ShmBuffer>(shm_, capture->format, capture->width,
                                                  capture->height, capture->stride);
    if (capture->buffer->buffer() == nullptr) return false;
    zwlr_screencopy_frame_v1_copy(capture->frame, capture->buffer->buffer());
  }
  if (!dispatchUntil(all(&FrameCapture::ready), deadline)) return false;

  std::vector<PlacedPicture> pictures;
  for (const auto& capture : captures) {
    if (capture->failed) return false;
    ScreenRect place = capture->output->layoutRect();
    place.x -= desktop_.x, place.y -= desktop_.y;
    pictures.push_back({capture->picture(), place});
  }
  return composeArea(pictures, area, target);
}

}  // namespace

std::unique_ptr<WindowServer> connectWayland() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    os::noteFailure("Wayland: cannot connect to %s", name);
    return nullptr;
  }
  auto server = std::make_unique<WlrootsServer>(display);
  if (server->start()) return server;
  server.reset();
  os::noteFailure("Wayland: %s offers no screen copy; the desktop portal is asked", name);
  return connectPortal();
}

}  // namespace pm
