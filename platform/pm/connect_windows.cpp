#include "platform/pm/connect.h"
#include "platform/pm/gdi_server.h"

namespace pm {

// Windows has one window server, the desktop of the session.
std::unique_ptr<WindowServer> connectWindowServer() { return connectGdi(); }

}  // namespace pm
