// What sway's IPC socket (SWAYSOCK) tells of the windows: where each one lies, the title bar and
// border included or not, and whether it is shown. The foreign-toplevel protocol names the windows
// but says nothing of their geometry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/pm/window_server.h"

namespace pm {

// A window (a view: sway's container of an application surface), in layout coordinates: the
// compositor's own, in which outputs have their positions.
struct SwayWindow {
  long long id;       // the container's id; ids grow in the order windows were mapped
  std::string title;
  std::string appId;  // the app id of a Wayland client, the class of an X client
  ScreenRect frame;     // border and title bar included
  ScreenRect interior;  // the application's surface alone
  bool visible;         // on a visible workspace and not hidden behind a tab
  bool floating;
};

// The windows in the tree's order (tiled ones first, each workspace's floating ones after them in
// stacking order, bottom first); none when SWAYSOCK is unset or the socket does not answer.
std::optional<std::vector<SwayWindow>> swayWindows();

// The windows of a GET_TREE reply; none when it is no tree.
std::optional<std::vector<SwayWindow>> parseSwayTree(const std::string& json);

}  // namespace pm
