/*
 * Asks sway for its tree of containers over a Unix socket and turns the JSON answer into a flat
 * list of windows. swayWindows() finds the socket, ask() makes one request on a connection of its
 * own, and parseSwayTree() parses the reply and has collect() walk it. No state is kept between
 * calls. A failure on the way gives nullopt, which a caller can tell from an empty list, the
 * answer of a desktop without windows.
 */
#include "platform/pm/sway_ipc.h"

#include <json-c/json.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pm {

namespace {

// A message of sway's IPC: the magic text, the payload's length and the message type, both 32-bit
// in the host's byte order, then the payload.
constexpr char ipcMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t getTree = 4;
// 14 bytes: the 6 of the magic text, which has no terminating null, and two 32-bit numbers.
constexpr std::size_t headerSize = sizeof ipcMagic + 8;
// A tree is a few kilobytes per window; anything this large is no answer of sway's.
constexpr std::uint32_t maxReply = 64u << 20;
constexpr time_t answerSeconds = 5;

// Owns a descriptor, so that the early returns in ask() close it; the -1 of a failed socket() call
// is held but not closed. Copies are deleted because two owners would close the same number twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Loops because a stream socket may take fewer bytes than offered; an error or an expired timeout
// ends it with false.
bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n, size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Succeeds only with exactly `size` bytes: a peer that closes early makes read return 0, which
// counts as failure. A size of 0 succeeds without a read.
bool readAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n, size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> ask(const char* socketPath, std::uint32_t type) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating null that strcpy writes needs a byte too, hence >= and not >.
  if (std::strlen(socketPath) >= sizeof address.sun_path) return std::nullopt;
  std::strcpy(address.sun_path, socketPath);
  const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // A compositor that is stopped never answers.
  const timeval timeout{answerSeconds, 0};
  // The timeouts come before connect because on Linux the send timeout bounds connect as well.
  // They apply to a single call, not to the whole exchange.
  if (socket.fd() < 0 ||
      setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
      setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0 ||
      connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return std::nullopt;

  char header[headerSize];
  std::memcpy(header, ipcMagic, sizeof ipcMagic);
  const std::uint32_t noPayload = 0;
  // Copied bytewise, since the two numbers lie at offsets 6 and 10, unaligned for 32-bit access.
  std::memcpy(header + sizeof ipcMagic, &noPayload, 4);
  std::memcpy(header + sizeof ipcMagic + 4, &type, 4);
  if (!writeAll(socket.fd(), header, sizeof header) || !readAll(socket.fd(), header, sizeof header) ||
      std::memcmp(header, ipcMagic, sizeof ipcMagic) != 0)
    return std::nullopt;
  std::uint32_t length = 0, replyType = 0;
  std::memcpy(&length, header + sizeof ipcMagic, 4);
  std::memcpy(&replyType, header + sizeof ipcMagic + 4, 4);
  // The length is the peer's word, so it is checked before memory is reserved for it.
  if (replyType != type || length > maxReply) return std::nullopt;
  std::string reply(length, '\0');
  if (!readAll(socket.fd(), reply.data(), length)) return std::nullopt;
  return reply;
}

using Json = json_object;

// The result is borrowed and lives as long as the tree. A JSON null comes back as nullptr, like a
// missing member, so isView counts a null app_id or window as absent.
const Json* member(const Json* object, const char* name) {
  Json* value = nullptr;
  return json_object_object_get_ex(object, name, &value) ? value : nullptr;
}

// The type check is needed because json-c would turn a number or an object into its JSON text.
std::string text(const Json* object, const char* name) {
  const Json* value = member(object, name);
  return value != nullptr && json_object_is_type(value, json_type_string)
             ? json_object_get_string(const_cast<Json*>(value))
             : std::string();
}

int integer(const Json* object, const char* name) {
  const Json* value = member(object, name);
  return value != nullptr ? json_object_get_int(value) : 0;
}

ScreenRect rect(const Json* object, const char* name) {
  const Json* r = member(object, name);
  if (r == nullptr) return {0, 0, 0, 0};
  return {integer(r, "x"), integer(r, "y"), integer(r, "width"), integer(r, "height")};
}

// A view is a container that holds an application's surface: it has a process or an X window.
bool isView(const Json* node) {
  return member(node, "pid") != nullptr &&
         (member(node, "app_id") != nullptr || member(node, "window") != nullptr);
}

// The title bar lies above the view's rectangle, in coordinates relative to the parent, unless the
// parent shows its children as tabs or a stack; then the bar is one of the parent's row of titles
// and is left out.
ScreenRect frameOf(const ScreenRect& body, const ScreenRect& decoration, const ScreenRect& parent) {
  const ScreenRect bar{parent.x + decoration.x, parent.y + decoration.y, decoration.width,
                       decoration.height};
  // With the parent at (0, 0), a body {0, 24, 800, 576} and a decoration {0, 0, 800, 24}, the bar
  // ends at 24, where the body begins, and the frame is {0, 0, 800, 600}. A tab's title 400 wide
  // fails the width test and the body is returned alone.
  const bool barOnTop = bar.height > 0 && bar.x == body.x && bar.width == body.width &&
                        bar.y + bar.height == body.y;
  return barOnTop ? ScreenRect{body.x, bar.y, body.width, body.height + bar.height} : body;
}

std::string titleOf(const Json* node) {
  const std::string name = text(node, "name");
  if (!name.empty()) return name;
  const Json* properties = member(node, "window_properties");
  return properties != nullptr ? text(properties, "title") : std::string();
}

std::string appIdOf(const Json* node) {
  const std::string appId = text(node, "app_id");
  if (!appId.empty()) return appId;
  const Json* properties = member(node, "window_properties");
  return properties != nullptr ? text(properties, "class") : std::string();
}

// Adds a node before its children; parseSwayTree's callers get the tree's order from this.
void collect(const Json* node, const ScreenRect& parentRect, bool floating,
             std::vector<SwayWindow>& windows) {
  const ScreenRect body = rect(node, "rect");
  if (isView(node)) {
    // window_rect is relative to the body: {2, 0, 796, 574} in a body at (0, 24) gives an interior
    // at (2, 24).
    const ScreenRect inside = rect(node, "window_rect");
    const Json* visible = member(node, "visible");
    windows.push_back({json_object_get_int64(member(node, "id")), titleOf(node), appIdOf(node),
                       frameOf(body, rect(node, "deco_rect"), parentRect),
                       {body.x + inside.x, body.y + inside.y, inside.width, inside.height},
                       visible != nullptr && json_object_get_boolean(visible), floating});
  }
  for (const char* list : {"nodes", "floating_nodes"}) {
    const Json* children = member(node, list);
    if (children == nullptr || !json_object_is_type(children, json_type_array)) continue;
    // Inherited downwards, since the containers inside a floating one are listed in its plain
    // "nodes".
    const bool childrenFloat = floating || std::strcmp(list, "floating_nodes") == 0;
    for (std::size_t i = 0; i < json_object_array_length(children); ++i)
      collect(json_object_array_get_idx(children, i), body, childrenFloat, windows);
  }
}

}  // namespace

std::optional<std::vector<SwayWindow>> parseSwayTree(const std::string& json) {
  const std::unique_ptr<Json, int (*)(Json*)> tree(json_tokener_parse(json.c_str()), json_object_put);
  // Any other JSON object, such as an error report, has no "nodes" and is refused here.
  if (tree == nullptr || !json_object_is_type(tree.get(), json_type_object) ||
      member(tree.get(), "nodes") == nullptr)
    return std::nullopt;
  std::vector<SwayWindow> windows;
  collect(tree.get(), rect(tree.get(), "rect"), false, windows);
  return windows;
}

std::optional<std::vector<SwayWindow>> swayWindows() {
  const char* socketPath = std::getenv("SWAYSOCK");
  if (socketPath == nullptr || *socketPath == '\0') return std::nullopt;
  const auto reply = ask(socketPath, getTree);
  if (!reply) return std::nullopt;
  return parseSwayTree(*reply);
}

}  // namespace pm
