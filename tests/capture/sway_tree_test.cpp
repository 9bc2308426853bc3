// The windows that sway's tree describes: frames with and without their title bar, interiors, X
// clients, visibility and floating windows.
#include <gtest/gtest.h>

#include "platform/pm/sway_ipc.h"

namespace pm {
// Defined in the rectangle's own namespace so that argument-dependent lookup finds it from inside
// gtest's comparison templates. In the unnamed namespace below it would not be found there.
bool operator==(const ScreenRect& a, const ScreenRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
}  // namespace pm

namespace {

// A workspace at (640, 120) holding a tabbed container of a Wayland client and an X client, and a
// floating window; titles bars of tabs lie in the container's row of tabs, that of the floating
// window directly above it.
constexpr char tree[] = R"({
  "id": 1, "type": "root", "rect": {"x": 0, "y": 0, "width": 1040, "height": 480},
  "nodes": [{
    "id": 3, "type": "output", "rect": {"x": 640, "y": 120, "width": 400, "height": 300},
    "nodes": [{
      "id": 4, "type": "workspace", "rect": {"x": 640, "y": 120, "width": 400, "height": 300},
      "nodes": [{
        "id": 8, "type": "con", "layout": "tabbed",
        "rect": {"x": 640, "y": 120, "width": 400, "height": 300},
        "nodes": [
          {"id": 9, "type": "con", "name": "Editor", "pid": 10, "app_id": "editor", "visible": true,
           "rect": {"x": 640, "y": 145, "width": 400, "height": 275},
           "deco_rect": {"x": 0, "y": 0, "width": 200, "height": 25},
           "window_rect": {"x": 2, "y": 0, "width": 396, "height": 273},
           "nodes": [], "floating_nodes": []},
          {"id": 11, "type": "con", "name": "xterm", "pid": 12, "app_id": null, "window": 4194306,
           "window_properties": {"class": "XTerm", "title": "xterm"}, "visible": false,
           "rect": {"x": 640, "y": 145, "width": 400, "height": 275},
           "deco_rect": {"x": 200, "y": 0, "width": 200, "height": 25},
           "window_rect": {"x": 2, "y": 0, "width": 396, "height": 273},
           "nodes": [], "floating_nodes": []}
        ], "floating_nodes": []}],
      "floating_nodes": [
        {"id": 13, "type": "floating_con", "name": "Palette", "pid": 14, "app_id": "palette",
         "visible": true, "rect": {"x": 700, "y": 195, "width": 120, "height": 80},
         "deco_rect": {"x": 60, "y": 50, "width": 120, "height": 25},
         "window_rect": {"x": 2, "y": 0, "width": 116, "height": 78},
         "nodes": [], "floating_nodes": []}
      ]}]}]
})";

TEST(SwayTree, WindowsWithTheirFramesAndInteriors) {
  const auto windows = pm::parseSwayTree(tree);
  ASSERT_TRUE(windows);
  // Root, output, workspace and tabbed container are nodes too, but only the three leaves count as
  // windows. The indices below rely on tree order, with the floating window after the tiled ones.
  ASSERT_EQ(windows->size(), 3u);

  const pm::SwayWindow& editor = (*windows)[0];
  EXPECT_EQ(editor.id, 9);
  EXPECT_EQ(editor.title, "Editor");
  EXPECT_EQ(editor.appId, "editor");
  // The frame equals the node's rect: the 25 rows of the tab's deco_rect are not added, because
  // that row belongs to the container and is shared with the other tab.
  EXPECT_EQ(editor.frame, (pm::ScreenRect{640, 145, 400, 275})) << "a tab's title is not its own";
  // window_rect is relative to rect: 640 + 2 = 642 and 145 + 0 = 145, with its own size of 396 by
  // 273.
  EXPECT_EQ(editor.interior, (pm::ScreenRect{642, 145, 396, 273}));
  EXPECT_TRUE(editor.visible);
  EXPECT_FALSE(editor.floating);

  const pm::SwayWindow& xterm = (*windows)[1];
  EXPECT_EQ(xterm.title, "xterm");
  EXPECT_EQ(xterm.appId, "XTerm") << "an X client's class stands for its app id";
  // A hidden tab is still listed and only marked as not visible.
  EXPECT_FALSE(xterm.visible);

  const pm::SwayWindow& palette = (*windows)[2];
  // Here the title bar does count: the top moves up from 195 to 195 - 25 = 170 and the height
  // grows from 80 to 105.
  EXPECT_EQ(palette.frame, (pm::ScreenRect{700, 170, 120, 105})) << "the title bar above it";
  // The interior is still measured from rect and not from the enlarged frame, so its top stays at
  // 195.
  EXPECT_EQ(palette.interior, (pm::ScreenRect{702, 195, 116, 78}));
  EXPECT_TRUE(palette.floating);
}

TEST(SwayTree, AnswersThatAreNoTree) {
  // Empty text, an array, an object without a tree, JSON that breaks off and a bare null must each
  // give no result.
  for (const char* answer : {"", "[]", "{\"success\": false}", "{\"nodes\": ", "null"})
    EXPECT_FALSE(pm::parseSwayTree(answer)) << answer;
}

}  // namespace
