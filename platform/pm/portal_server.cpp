#include "platform/pm/portal_server.h"

#include <dbus/dbus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gbm/gbm.h"
#include "platform/gbmhelp/gbmfile.h"
#include "platform/os/failure.h"
#include "platform/pm/libdbus_functions.h"
#include "platform/pm/wayland_desktop.h"

namespace pm {

namespace {

constexpr char portalName[] = "org.freedesktop.portal.Desktop";
constexpr char portalPath[] = "/org/freedesktop/portal/desktop";
constexpr char screenshotInterface[] = "org.freedesktop.portal.Screenshot";
constexpr char requestInterface[] = "org.freedesktop.portal.Request";
// The portal may ask the user first; a request that has no answer by then is given up.
constexpr std::chrono::seconds responseTimeout{60};
// Limits the blocking method calls only. The Screenshot call answers with the path of a request,
// and the wait for the picture itself falls under responseTimeout.
constexpr int callTimeoutMs = 25000;

// The session bus's address; empty when there is none to be found. libdbus would otherwise try to
// start a bus of its own through X11.
std::string sessionBusAddress() {
  // A variable that is set but empty counts as unset.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address)
    return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  // With XDG_RUNTIME_DIR=/run/user/1000 the answer is unix:path=/run/user/1000/bus, provided that
  // a socket is really there.
  const std::string socket = std::string(runtime) + "/bus";
  struct stat status{};
  return stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) ? "unix:path=" + socket
                                                                         : std::string();
}

// Frees the text that libdbus may store in the error. Copying is off because two copies would free
// the same text.
struct Error {
  Error() { dbus_error_init(&error); }
  ~Error() { dbus_error_free(&error); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  bool set() const { return dbus_error_is_set(&error); }
  DBusError error;
};

// Owns one reference to a message. Null is allowed, so the result of a failed call can be wrapped
// first and tested afterwards.
struct Message {
  explicit Message(DBusMessage* m) : message(m) {}
  ~Message() {
    if (message != nullptr) dbus_message_unref(message);
  }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  DBusMessage* message;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// file:///a%20b → /a b; empty for any other kind of address, one of another host, or a broken
// escape.
std::string pathOfFileUri(const std::string& uri) {
  const std::string scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return {};
  std::string path;
  for (std::size_t i = scheme.size(); i < uri.size(); ++i) {
    if (uri[i] != '%') {
      path += uri[i];
      continue;
    }
    // Both digits must lie inside the string, and the second is looked at only when the first is
    // good. For %20 this gives 2 * 16 + 0 = 32, a space.
    const int high = i + 2 < uri.size() ? hexDigit(uri[i + 1]) : -1;
    const int low = high >= 0 ? hexDigit(uri[i + 2]) : -1;
    if (low < 0) return {};
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path.empty() || path[0] != '/' || path.find('\0') != std::string::npos ? std::string()
                                                                                 : path;
}

// The screenshot that the portal saved, as the image-file library reads it: 24 or 32 bits per pel,
// as the portals' backends save their screenshots; any other depth is refused.
struct ScreenImage {
  gbmhelp::ImageFile file;

  int width() const { return file.header.w; }
  int height() const { return file.header.h; }
  Picture picture() const {
    const GBM& gbm = file.header;
    const auto stride = static_cast<std::ptrdiff_t>(gbmRowStride(gbm.w, gbm.bpp));
    const std::uint8_t* top = file.data.data() + (gbm.h - 1) * stride;  // rows from the bottom up
    return {top, -stride, gbm.w, gbm.h, gbm.bpp == 24 ? Picture::Layout::bgr : Picture::Layout::bgrx};
  }
};

std::optional<ScreenImage> readImage(const std::string& path) {
  const gbmhelp::GbmSession session;
  ScreenImage image;
  if (gbmhelp::readImageFile(path.c_str(), "", image.file) != GBM_ERR_OK) return std::nullopt;
  const int bpp = image.file.header.bpp;
  if (bpp != 24 && bpp != 32) {
    os::noteFailure("portal: the screenshot has %d bits per pel", bpp);
    return std::nullopt;
  }
  return image;
}

class PortalServer final : public WaylandDesktop {
 public:
  explicit PortalServer(DBusConnection* bus) : bus_(bus) {}
  ~PortalServer() override {
    // Takes effect on a private connection that this object owns; libdbus wants such a connection
    // closed before its last reference is dropped.
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
  }
  PortalServer(const PortalServer&) = delete;
  PortalServer& operator=(const PortalServer&) = delete;

  int screenWidth() const override { return shot_ ? shot_->width() : 0; }
  int screenHeight() const override { return shot_ ? shot_->height() : 0; }
  WindowId activeTopLevel() override { return 0; }
  WindowId topLevelAt(ScreenPoint) override { return 0; }
  WindowId clientOf(WindowId) override { return 0; }
  std::vector<TitledWindow> switchList() override { return {}; }

  std::optional<WindowPlacement> placement(WindowId window) override {
    if (window != rootId || !screenshot()) return std::nullopt;
    return WindowPlacement{{0, 0, shot_->width(), shot_->height()}, true};
  }

  bool grab(const ScreenRect& area, const PelTarget& target) override {
    if (!screenshot()) return false;
    return composeArea({{shot_->picture(), {0, 0, shot_->width(), shot_->height()}}}, area, target);
  }

 private:
  // Takes the screenshot once; false when there is none.
  bool screenshot() {
    if (!tried_) {
      tried_ = true;
      const std::string uri = requestScreenshot();
      const std::string path = pathOfFileUri(uri);
      if (!path.empty()) {
        shot_ = readImage(path);
        unlink(path.c_str());
      } else {
        os::noteFailure("portal: no screenshot (refused, cancelled, or no answer within a minute)");
      }
    }
    return shot_.has_value();
  }

  std::string requestScreenshot();
  std::optional<std::string> awaitResponse(const std::string& handle);
  void closeRequest(const std::string& handle);

  DBusConnection* bus_;
  bool tried_ = false;
  std::optional<ScreenImage> shot_;
};

// The object path of a request: the portal makes it from the caller's unique name (without the
// colon, dots as underscores) and the token that the caller chose.
std::string requestPath(const char* uniqueName, const std::string& token) {
  // For the unique name :1.42 and the token vesmarin7_1 the path ends in
  // /request/1_42/vesmarin7_1.
  std::string sender = uniqueName[0] == ':' ? uniqueName + 1 : uniqueName;
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(portalPath) + "/request/" + sender + "/" + token;
}

std::string responseMatch(const std::string& handle) {
  return "type='signal',interface='" + std::string(requestInterface) +
         "',member='Response',path='" + handle + "'";
}

// Appends one key and variant pair to an a{sv} dictionary. value is the address of the value, as
// libdbus expects for basic types, so for a string it is the address of a char pointer. The
// containers are closed in the reverse order of opening.
void appendOption(DBusMessageIter* dict, const char* key, int type, const void* value) {
  const char signature[2] = {static_cast<char>(type), '\0'};
  DBusMessageIter entry, variant;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}

// The "uri" of a Response's results; empty when the response is not a success.
std::string uriOfResponse(DBusMessage* response) {
  DBusMessageIter args;
  // The results come as a code followed by a dictionary. Their types are checked before reading,
  // because dbus_message_iter_get_basic writes whatever it finds through the pointer it is given.
  if (!dbus_message_iter_init(response, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32)
    return {};
  dbus_uint32_t code = 1;
  dbus_message_iter_get_basic(&args, &code);
  if (code != 0 || !dbus_message_iter_next(&args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
    return {};
  DBusMessageIter results;
  // The argument type turns invalid past the last entry, which ends the loop; an empty dictionary
  // ends it at once.
  for (dbus_message_iter_recurse(&args, &results);
       dbus_message_iter_get_arg_type(&results) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&results)) {
    DBusMessageIter entry, value;
    dbus_message_iter_recurse(&results, &entry);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    if (std::string(key) != "uri" || !dbus_message_iter_next(&entry)) continue;
    dbus_message_iter_recurse(&entry, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING) return {};
    const char* uri = nullptr;
    dbus_message_iter_get_basic(&value, &uri);
    // The characters belong to the message, so they are copied into the returned string while the
    // caller still holds it.
    return uri;
  }
  return {};
}

std::string PortalServer::requestScreenshot() {
  // Shared by all servers in the process and atomic, so that requests made at the same time on
  // different threads get different tokens.
  static std::atomic<unsigned> requests{0};
  const std::string token = "vesmarin" + std::to_string(getpid()) + "_" + std::to_string(++requests);
  std::string handle = requestPath(dbus_bus_get_unique_name(bus_), token);
  // Subscribed before the call: the response may come before the call's own reply.
  Error error;
  // Given an error to fill, libdbus waits for the bus to confirm the rule, so it is in force
  // before the call goes out.
  dbus_bus_add_match(bus_, responseMatch(handle).c_str(), &error.error);
  if (error.set()) return {};

  const Message call(dbus_message_new_method_call(portalName, portalPath, screenshotInterface,
                                                  "Screenshot"));
  if (call.message == nullptr) return {};
  DBusMessageIter args, options;
  const char* parentWindow = "";
  const char* tokenText = token.c_str();
  const dbus_bool_t interactive = FALSE;
  dbus_message_iter_init_append(call.message, &args);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parentWindow);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
  appendOption(&options, "handle_token", DBUS_TYPE_STRING, &tokenText);
  appendOption(&options, "interactive", DBUS_TYPE_BOOLEAN, &interactive);
  dbus_message_iter_close_container(&args, &options);

  // The reply carries only the path of the request. Signals that arrive while this call blocks
  // stay in the connection's queue, where awaitResponse finds them.
  const Message reply(
      dbus_connection_send_with_reply_and_block(bus_, call.message, callTimeoutMs, &error.error));
  const char* answered = nullptr;
  if (reply.message == nullptr ||
      !dbus_message_get_args(reply.message, &error.error, DBUS_TYPE_OBJECT_PATH, &answered,
                             DBUS_TYPE_INVALID))
    return {};
  // Portals older than the handle token answer with a path of their own.
  if (handle != answered) {
    handle = answered;
    dbus_bus_add_match(bus_, responseMatch(handle).c_str(), &error.error);
    if (error.set()) return {};
  }
  const auto uri = awaitResponse(handle);
  // No value means that the wait ran out or the connection was lost, so the request may still be
  // open. An empty string means that the portal has answered without a usable address, and nothing
  // is left to close.
  if (!uri) closeRequest(handle);
  return uri.value_or(std::string());
}

std::optional<std::string> PortalServer::awaitResponse(const std::string& handle) {
  using Clock = std::chrono::steady_clock;
  // A steady clock keeps changes of the system time from stretching or cutting the wait.
  const auto deadline = Clock::now() + responseTimeout;
  while (true) {
    // The queue is emptied before waiting, because the Response may have been read in along with
    // the call's reply; waiting first could then use up the whole time for nothing. Messages that
    // don't match are released and forgotten.
    while (DBusMessage* incoming = dbus_connection_pop_message(bus_)) {
      const Message message(incoming);
      if (dbus_message_is_signal(incoming, requestInterface, "Response") &&
          handle == dbus_message_get_path(incoming))
        return uriOfResponse(incoming);
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The time left is worked out anew in each round, so other traffic doesn't extend the limit:
    // after 45 seconds the next wait is at most 15000 ms. A false answer from libdbus means that
    // the connection is gone.
    if (left <= 0 || !dbus_connection_read_write(bus_, static_cast<int>(left))) return std::nullopt;
  }
}

void PortalServer::closeRequest(const std::string& handle) {
  const Message close(
      dbus_message_new_method_call(portalName, handle.c_str(), requestInterface, "Close"));
  if (close.message == nullptr) return;
  // Nobody waits for an answer here, so none is asked for. The flush is needed because sending
  // only queues the message, and nothing afterwards is sure to drive the connection.
  dbus_message_set_no_reply(close.message, TRUE);
  dbus_connection_send(bus_, close.message, nullptr);
  dbus_connection_flush(bus_);
}

// The portal runs on the bus or the bus can start it.
bool portalOnBus(DBusConnection* bus) {
  Error error;
  if (dbus_bus_name_has_owner(bus, portalName, &error.error)) return true;
  const Message call(dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListActivatableNames"));
  if (call.message == nullptr) return false;
  const Message reply(
      dbus_connection_send_with_reply_and_block(bus, call.message, callTimeoutMs, &error.error));
  char** names = nullptr;
  int count = 0;
  if (reply.message == nullptr ||
      !dbus_message_get_args(reply.message, &error.error, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &names,
                             &count, DBUS_TYPE_INVALID))
    return false;
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || std::string(names[i]) == portalName;
  // Unlike a single string or path taken from a message, an array of strings is allocated for the
  // caller and has to be freed.
  dbus_free_string_array(names);
  return found;
}

}  // namespace

std::unique_ptr<WindowServer> connectPortal() {
  const std::string address = sessionBusAddress();
  if (address.empty() || !libdbusLoaded()) {
    os::noteFailure("portal: no session bus, or libdbus-1 could not be opened");
    return nullptr;
  }
  Error error;
  DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error.error);
  if (bus == nullptr) {
    os::noteFailure("portal: the session bus cannot be reached");
    return nullptr;
  }
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  auto server = std::make_unique<PortalServer>(bus);
  if (!dbus_bus_register(bus, &error.error) || !portalOnBus(bus)) {
    os::noteFailure("portal: no desktop portal on the session bus");
    return nullptr;
  }
  return server;
}

}  // namespace pm
