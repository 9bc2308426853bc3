// The desktop portal's screenshot of a real desktop (run by with_wayland.sh sway-portal: sway, the
// portal and xdg-desktop-portal-wlr), against what grim reads of the same screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pm/portal_server.h"

namespace {

// The pels of a binary PPM of 8-bit samples, red, green, blue.
std::vector<std::uint8_t> readPpm(const std::string& file, int& width, int& height) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  // Extraction stops right after the digits of the maximum value, so the one whitespace byte that
  // ends the header is still unread. Left there, it would shift every sample by one byte.
  in.get();
  std::vector<std::uint8_t> pels(static_cast<std::size_t>(width) * height * 3);
  in.read(reinterpret_cast<char*>(pels.data()), static_cast<std::streamsize>(pels.size()));
  // A file shorter than its header promises sets the stream's fail bit, so it too comes back as an
  // empty vector, which the caller has to check.
  if (magic != "P6" || maxValue != 255 || !in) pels.clear();
  return pels;
}

TEST(PortalServer, TheDesktopAsGrimReadsIt) {
  const auto server = pm::connectPortal();
  ASSERT_NE(server, nullptr);
  const auto desktop = server->placement(server->root());
  ASSERT_TRUE(desktop);
  const int width = desktop->outer.width, height = desktop->outer.height;
  EXPECT_EQ(width, 940);
  EXPECT_EQ(height, 520);
  std::vector<std::uint8_t> pels(static_cast<std::size_t>(width) * height * 3);
  ASSERT_TRUE(server->grab({0, 0, width, height}, {pels.data(), width * 3, 24}));

  ASSERT_EQ(std::system("grim -t ppm grim.ppm"), 0);
  int grimWidth = 0, grimHeight = 0;
  const auto reference = readPpm("grim.ppm", grimWidth, grimHeight);
  // Removed before the assertions below, since a failing one leaves the test at once.
  std::remove("grim.ppm");
  ASSERT_EQ(grimWidth, width);
  ASSERT_EQ(grimHeight, height);
  ASSERT_FALSE(reference.empty());
  std::size_t differing = 0;
  // The grab holds blue, green, red and the PPM red, green, blue, so byte i is compared with byte
  // i + 2.
  for (std::size_t i = 0; i < pels.size(); i += 3)
    differing += pels[i] != reference[i + 2] || pels[i + 1] != reference[i + 1] ||
                 pels[i + 2] != reference[i];
  EXPECT_EQ(differing, 0u);

  // The portal names no windows.
  EXPECT_TRUE(server->switchList().empty());
  EXPECT_EQ(server->activeTopLevel(), 0u);
}

TEST(PortalServer, NoSessionBus) {
  const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  EXPECT_EQ(pm::connectPortal(), nullptr);
  // With no address set, the socket in the runtime directory is what remains to try, so that is
  // pointed nowhere as well.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  EXPECT_EQ(pm::connectPortal(), nullptr) << "no bus socket in the runtime directory";
  // The checks above are EXPECTs, so this restoring is reached even when they fail.
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

}  // namespace
