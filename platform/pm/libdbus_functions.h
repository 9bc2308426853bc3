// libdbus-1, opened when the desktop portal is first asked for (platform/os/shared_library.h): a
// process that never captures through the portal does not load it and the libraries behind it
// (libsystemd, libgcrypt, lz4, libcap).
#pragma once

namespace pm {

// True when libdbus-1 opened with every function portal_server.cpp calls; the first call opens it.
bool libdbusLoaded();

}  // namespace pm
