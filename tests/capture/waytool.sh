#!/usr/bin/env bash
# What the Wayland capture procedure needs to know about sway's desktop, asked of sway and grim
# themselves, so that the package is checked against an independent reader of the same pels.
#
#   waytool.sh frame TITLE       "X,Y WxH" of the window with exactly this title: its border and
#                                the title bar above it, in sway's layout coordinates
#   waytool.sh interior TITLE    the same for the application's surface alone
#   waytool.sh grab GEOMETRY|all FILE  what grim reads of that area (all: every output) as FILE
#   waytool.sh focus TITLE       makes that window the focused one, once the screen has settled
#   waytool.sh signal STOP|CONT  stops sway or lets it go on
# Images are compared with xtool.sh's differ, paste and size.
set -euo pipefail
unset LD_PRELOAD  # the tools run without the sanitizer runtime of the procedure that calls them

geometry() {  # geometry TITLE frame|interior
  swaymsg -t get_tree | /usr/bin/python3 -c '
import json, sys
title, part = sys.argv[1], sys.argv[2]
def views(node, parent):
    if node.get("pid") and node.get("name") == title:
        yield node, parent
    for child in node["nodes"] + node["floating_nodes"]:
        yield from views(child, node)
tree = json.load(sys.stdin)
node, parent = next(views(tree, tree))
r, w, d = node["rect"], node["window_rect"], node["deco_rect"]
if part == "interior":
    x, y, width, height = r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"]
else:
    x, y, width, height = r["x"], r["y"], r["width"], r["height"]
    if d["height"] > 0 and parent["rect"]["y"] + d["y"] + d["height"] == y:
        y, height = y - d["height"], height + d["height"]
print(f"{x},{y} {width}x{height}")
' "$1" "$2"
}

settle() {
  local before after
  before=$(grim -t ppm - | md5sum)
  for _ in $(seq 50); do
    sleep 0.1
    after=$(grim -t ppm - | md5sum)
    [[ $after == "$before" ]] && return 0
    before=$after
  done
}

case $1 in
  frame | interior) geometry "$2" "$1" ;;
  grab)
    if [[ $2 == all ]]; then grim "$3"; else grim -g "$2" "$3"; fi
    ;;
  focus) swaymsg "[title=\"^$2\$\"] focus" >/dev/null && settle ;;
  signal)
    [[ $SWAYSOCK =~ sway-ipc\.[0-9]+\.([0-9]+)\.sock$ ]]  # the socket is sway-ipc.UID.PID.sock
    kill "-$2" "${BASH_REMATCH[1]}"
    ;;
  *)
    echo "waytool.sh: unknown command $1" >&2
    exit 2
    ;;
esac
