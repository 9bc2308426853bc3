#!/usr/bin/env bash
# Runs a command on a headless Wayland compositor of its own, with windows of known titles, colours
# and places, and with WAYLAND_DISPLAY, XDG_RUNTIME_DIR (and SWAYSOCK) set for it and DISPLAY unset.
# Everything started here is stopped when the script ends, however it ends; the command's exit
# status is the script's.
#
#   with_wayland.sh sway WL_WINDOW COMMAND [ARGS...]
#   with_wayland.sh sway-portal WL_WINDOW COMMAND [ARGS...]
#   with_wayland.sh weston-portal grant|deny WL_WINDOW COMMAND [ARGS...]
#
# sway: sway 1.7 with two outputs, HEADLESS-1 640x480 at (0, 0) and HEADLESS-2, a 400x300 mode
#   turned by 90 degrees, at (640, 120), each with a many-coloured wallpaper, and three windows of WL_WINDOW (the tests'
#   client): "Vesmarin Alpha" and "vesmarin BETA" tiled side by side on the first output, "Sizes
#   12345" floating on the second, with xlogo "An X client" on Xwayland floating over its corner;
#   sway refuses to run as root, so as root it runs as nobody.
# sway-portal: the same under a session bus of its own, with pipewire, xdg-desktop-portal-wlr, a
#   stand-in Access backend that grants (portal_backend.py) and xdg-desktop-portal.
# weston-portal: headless weston (no screen-copy protocol for clients, as on GNOME) with one window
#   "Vesmarin Alpha", under a session bus with xdg-desktop-portal and the stand-in backend for
#   Access and Screenshot, which grants or denies; its screenshot is a copy of the 8-bit PNG that
#   VESMARIN_TEST_SCREENSHOT names for the command.
set -euo pipefail

mode=$1
here=$(cd "$(dirname "$0")" && pwd)

# The portal modes run inside a session bus of their own.
if [[ $mode == *-portal && -z ${VESMARIN_IN_SESSION_BUS:-} ]]; then
  VESMARIN_IN_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
shift
answer=grant
if [[ $mode == weston-portal ]]; then
  answer=$1
  shift
fi
client=$1
shift

# Nothing started here may inherit the sanitizer runtime that the test's own command may need.
unset LD_PRELOAD

. "$here/../lib/wayland_session.sh"
work=$x_server_work
export HOME=$work/home
mkdir -p "$HOME"

wallpaper() {  # wallpaper WxH SEED FILE [OPTIONS...]
  /usr/bin/convert -size "$1" -seed "$2" plasma:fractal "${@:4}" "$3"
  chmod 644 "$3"
}

start_window() {  # start_window TITLE APP_ID RRGGBB WIDTH HEIGHT
  x_server_spawn "$client" "$@"
}
has_window() { swaymsg -t get_tree | grep -q "\"name\": \"$1\""; }

start_sway() {
  wallpaper 640x480 7 "$work/wall1.png"
  wallpaper 300x400 11 "$work/wall2.png"
  wayland_session_start_sway "output HEADLESS-1 mode 640x480 position 0 0 bg $work/wall1.png fill
output HEADLESS-2 mode 400x300 position 640 120 transform 90 bg $work/wall2.png fill
workspace 1 output HEADLESS-1
workspace 2 output HEADLESS-2
default_border normal 2
default_floating_border normal 2
focus_follows_mouse no
assign [app_id=\"vesmarin-sizes\"] workspace 2
for_window [app_id=\"vesmarin-sizes\"] floating enable, resize set 200 150, move position 60 50
assign [class=\"XLogo\"] workspace 2
for_window [class=\"XLogo\"] floating enable, resize set 100 100, move position 150 250" 2
  start_window "Vesmarin Alpha" vesmarin-alpha d02020 200 150
  x_server_wait_for "window Vesmarin Alpha" has_window "Vesmarin Alpha"
  start_window "vesmarin BETA" vesmarin-beta 20a0f0 180 120
  x_server_wait_for "window vesmarin BETA" has_window "vesmarin BETA"
  start_window "Sizes 12345" vesmarin-sizes 10c040 120 100
  x_server_wait_for "window Sizes 12345" has_window "Sizes 12345"
  # An X client on sway's Xwayland, which sway starts with DISPLAY set for it.
  swaymsg exec "xlogo -title 'An X client' -fg '#f0c000' -bg '#6020a0'" >/dev/null
  x_server_wait_for "window An X client" has_window "An X client"
}

start_weston() {
  wayland_session_start_weston 640 480
  start_window "Vesmarin Alpha" vesmarin-alpha d02020 200 150
}

on_bus() {  # on_bus NAME: the name has an owner on the session bus
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q "boolean true"
}

# xdg-desktop-portal finds its backends in the portal files of its portal directory, each used on
# the desktops that XDG_CURRENT_DESKTOP names.
start_portal() {  # start_portal DESKTOP INTERFACES [SCREENSHOT]
  mkdir -p "$work/portals"
  cat >"$work/portals/vesmarin-test.portal" <<PORTAL
[portal]
DBusName=org.freedesktop.impl.portal.desktop.vesmarintest
Interfaces=$2
UseIn=$1
PORTAL
  x_server_spawn /usr/bin/python3 "$here/portal_backend.py" \
    org.freedesktop.impl.portal.desktop.vesmarintest "$answer" ${3:+"$3"}
  x_server_wait_for "the stand-in portal backend" on_bus org.freedesktop.impl.portal.desktop.vesmarintest
  x_server_spawn env XDG_CURRENT_DESKTOP="$1" XDG_DESKTOP_PORTAL_DIR="$work/portals" \
    /usr/libexec/xdg-desktop-portal -r
  x_server_wait_for "xdg-desktop-portal" on_bus org.freedesktop.portal.Desktop
}

case $mode in
  sway) start_sway ;;
  sway-portal)
    start_sway
    x_server_spawn pipewire
    x_server_wait_for "pipewire" test -S "$XDG_RUNTIME_DIR/pipewire-0"
    x_server_spawn /usr/libexec/xdg-desktop-portal-wlr
    x_server_wait_for "xdg-desktop-portal-wlr" on_bus org.freedesktop.impl.portal.desktop.wlr
    mkdir "$work/portals"
    cp /usr/share/xdg-desktop-portal/portals/wlr.portal "$work/portals/"
    start_portal sway "org.freedesktop.impl.portal.Access;"
    ;;
  weston-portal)
    start_weston
    export VESMARIN_TEST_SCREENSHOT=$work/screenshot.png
    wallpaper 640x480 5 "$VESMARIN_TEST_SCREENSHOT" -depth 8
    start_portal weston "org.freedesktop.impl.portal.Access;org.freedesktop.impl.portal.Screenshot;" \
      "$VESMARIN_TEST_SCREENSHOT"
    ;;
  *)
    echo "with_wayland.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
# Let the windows settle and draw before anything is read.
sleep 0.5

status=0
"$@" || status=$?
exit "$status"
