#!/usr/bin/env bash
# Runs a command against an X server of its own: Xvfb on a free display with one 1024x768 screen of
# the given depth, a many-coloured wallpaper, the openbox window manager, and three coloured xlogo
# windows of known titles and places.
# Everything started here is stopped when the script ends, however it ends; the command's exit
# status is the script's.
#
#   with_x.sh DEPTH COMMAND [ARGS...]
#
# The windows (title, geometry of the application window before openbox frames it):
#   "Vesmarin Alpha"  200x150+40+60
#   "vesmarin BETA"   180x120+400+80
#   "Sizes 12345"     120x100+600+400
set -euo pipefail

depth=$1
shift

work=$(mktemp -d)
pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Nothing started here may inherit the sanitizer runtime that the test's own command may need.
unset LD_PRELOAD

wait_for() {  # wait_for DESCRIPTION COMMAND...: polls the command for up to ten seconds
  local what=$1
  shift
  for _ in $(seq 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  echo "with_x.sh: timed out waiting for $what" >&2
  return 1
}

# Xvfb chooses a free display itself and writes its number to descriptor 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 "1024x768x$depth" -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
pids+=($!)
# Xvfb writes the display number when it is ready, and the line feed after it: a number without its
# line feed may still be half-written, and the server not yet taking connections.
display_line_complete() { [ "$(wc -l < "$work/display")" -ge 1 ]; }
wait_for "Xvfb" display_line_complete
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

# A wallpaper of many colours, so that every channel of every pel tells.
/usr/bin/convert -size "1024x768" -seed 7 plasma:fractal "$work/wallpaper.ppm"
/usr/bin/display -window root "$work/wallpaper.ppm" || true  # sets it, then answers 1

start_logo() {  # start_logo TITLE GEOMETRY FOREGROUND BACKGROUND
  xlogo -title "$1" -geometry "$2" -fg "$3" -bg "$4" >/dev/null 2>&1 &
  pids+=($!)
  wait_for "window '$1'" xdotool search --onlyvisible --name "^$1\$"
}
# The windows come first: openbox takes over every mapped window when it starts, which is a surer
# sign of its being ready than anything it announces before.
start_logo "Vesmarin Alpha" 200x150+40+60 "#d02020" "#20a0f0"
start_logo "vesmarin BETA" 180x120+400+80 "#f0c000" "#6020a0"
start_logo "Sizes 12345" 120x100+600+400 "#10c040" "#f08080"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for "openbox to manage the windows" sh -c \
  'test "$(xprop -root _NET_CLIENT_LIST | tr -cd , | wc -c)" -eq 2'
# Let the windows settle in their frames and draw before anything is read.
sleep 0.5

status=0
"$@" || status=$?
exit "$status"
