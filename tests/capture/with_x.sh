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

# Nothing started here may inherit the sanitizer runtime that the test's own command may need.
unset LD_PRELOAD

. "$(dirname "$0")/../lib/x_server.sh"
x_server_start "1024x768x$depth"
work=$x_server_work

# A wallpaper of many colours, so that every channel of every pel tells.
/usr/bin/convert -size "1024x768" -seed 7 plasma:fractal "$work/wallpaper.ppm"
/usr/bin/display -window root "$work/wallpaper.ppm" || true  # sets it, then answers 1

start_logo() {  # start_logo TITLE GEOMETRY FOREGROUND BACKGROUND
  x_server_spawn xlogo -title "$1" -geometry "$2" -fg "$3" -bg "$4"
  x_server_wait_for "window '$1'" xdotool search --onlyvisible --name "^$1\$"
}
# The windows come first, then the window manager that frames them.
start_logo "Vesmarin Alpha" 200x150+40+60 "#d02020" "#20a0f0"
start_logo "vesmarin BETA" 180x120+400+80 "#f0c000" "#6020a0"
start_logo "Sizes 12345" 120x100+600+400 "#10c040" "#f08080"
x_server_start_openbox 3

status=0
"$@" || status=$?
exit "$status"
