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

work=$(mktemp -d)
chmod 711 "$work"
pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Nothing started here may inherit the sanitizer runtime that the test's own command may need.
unset LD_PRELOAD DISPLAY WAYLAND_DISPLAY SWAYSOCK

wait_for() {  # wait_for DESCRIPTION COMMAND...: polls the command for up to twenty seconds
  local what=$1
  shift
  for _ in $(seq 400); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  echo "with_wayland.sh: timed out waiting for $what" >&2
  for log in "$work"/*.log; do echo "== $log" >&2; tail -n 20 "$log" >&2; done
  return 1
}

# The compositor runs as its own user, and so does nothing else: the rest reach its sockets as
# root, or as the same user.
as_user=()
owner=$(id -un)
if [[ $(id -u) -eq 0 ]]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  owner=nobody
fi
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
chown "$owner" "$XDG_RUNTIME_DIR"
export HOME=$work/home
mkdir -p "$HOME"

wallpaper() {  # wallpaper WxH SEED FILE [OPTIONS...]
  /usr/bin/convert -size "$1" -seed "$2" plasma:fractal "${@:4}" "$3"
  chmod 644 "$3"
}

start_window() {  # start_window TITLE APP_ID RRGGBB WIDTH HEIGHT
  "$client" "$@" >"$work/window-$2.log" 2>&1 &
  pids+=($!)
}

start_sway() {
  wallpaper 640x480 7 "$work/wall1.png"
  wallpaper 300x400 11 "$work/wall2.png"
  cat >"$work/sway.config" <<CONFIG
output HEADLESS-1 mode 640x480 position 0 0 bg $work/wall1.png fill
output HEADLESS-2 mode 400x300 position 640 120 transform 90 bg $work/wall2.png fill
workspace 1 output HEADLESS-1
workspace 2 output HEADLESS-2
default_border normal 2
default_floating_border normal 2
focus_follows_mouse no
assign [app_id="vesmarin-sizes"] workspace 2
for_window [app_id="vesmarin-sizes"] floating enable, resize set 200 150, move position 60 50
assign [class="XLogo"] workspace 2
for_window [class="XLogo"] floating enable, resize set 100 100, move position 150 250
CONFIG
  chmod 644 "$work/sway.config"
  (cd "$work" && exec env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=2 \
    WLR_LIBINPUT_NO_DEVICES=1 "${as_user[@]}" sway -c "$work/sway.config") >"$work/sway.log" 2>&1 &
  pids+=($!)
  wait_for "sway" sh -c 'ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock && test -S "$XDG_RUNTIME_DIR/wayland-1"'
  WAYLAND_DISPLAY=wayland-1
  SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock)
  export WAYLAND_DISPLAY SWAYSOCK
  wait_for "sway's outputs" sh -c 'test "$(swaymsg -t get_outputs | grep -c "\"active\": true")" -eq 2'

  has_window() { swaymsg -t get_tree | grep -q "\"name\": \"$1\""; }
  start_window "Vesmarin Alpha" vesmarin-alpha d02020 200 150
  wait_for "window Vesmarin Alpha" has_window "Vesmarin Alpha"
  start_window "vesmarin BETA" vesmarin-beta 20a0f0 180 120
  wait_for "window vesmarin BETA" has_window "vesmarin BETA"
  start_window "Sizes 12345" vesmarin-sizes 10c040 120 100
  wait_for "window Sizes 12345" has_window "Sizes 12345"
  # An X client on sway's Xwayland, which sway starts with DISPLAY set for it.
  swaymsg exec "xlogo -title 'An X client' -fg '#f0c000' -bg '#6020a0'" >/dev/null
  wait_for "window An X client" has_window "An X client"
}

start_weston() {
  (cd "$work" && exec weston --backend=headless-backend.so --socket=wayland-weston --width=640 \
    --height=480 --idle-time=0) >"$work/weston.log" 2>&1 &
  pids+=($!)
  wait_for "weston" test -S "$XDG_RUNTIME_DIR/wayland-weston"
  export WAYLAND_DISPLAY=wayland-weston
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
  /usr/bin/python3 "$here/portal_backend.py" org.freedesktop.impl.portal.desktop.vesmarintest \
    "$answer" ${3:+"$3"} >"$work/backend.log" 2>&1 &
  pids+=($!)
  wait_for "the stand-in portal backend" on_bus org.freedesktop.impl.portal.desktop.vesmarintest
  XDG_CURRENT_DESKTOP=$1 XDG_DESKTOP_PORTAL_DIR=$work/portals /usr/libexec/xdg-desktop-portal \
    -r >"$work/portal.log" 2>&1 &
  pids+=($!)
  wait_for "xdg-desktop-portal" on_bus org.freedesktop.portal.Desktop
}

case $mode in
  sway) start_sway ;;
  sway-portal)
    start_sway
    pipewire >"$work/pipewire.log" 2>&1 &
    pids+=($!)
    wait_for "pipewire" test -S "$XDG_RUNTIME_DIR/pipewire-0"
    /usr/libexec/xdg-desktop-portal-wlr >"$work/xdpw.log" 2>&1 &
    pids+=($!)
    wait_for "xdg-desktop-portal-wlr" on_bus org.freedesktop.impl.portal.desktop.wlr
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
