#!/usr/bin/env bash
# CURRENT is the window that holds the input focus only where that is a client's window. Without a
# window manager any viewable top-level window with the focus is the answer, and the focus on the
# root window none. Under openbox with no client, openbox announces no active window and keeps the
# focus in a 1 x 1 window of its own: "CURRENT not found.", nothing written. Once openbox manages
# a window and it is active, CURRENT is that window.
# Arguments: the regina executable. VESMARIN_REXX_ENV may hold variables for the interpreter alone.
set -euo pipefail
regina=$1
here=$(cd "$(dirname "$0")" && pwd)
unset LD_PRELOAD
. "$here/../lib/x_server.sh"
work=$x_server_work
fail() { echo "FAILED: $*"; exit 1; }
current() {  # current NAME: "RC WRITTEN" of a capture of CURRENT into NAME
  rm -f "$work/$1"
  env ${VESMARIN_REXX_ENV:-} "$regina" "$here/current.rexx" "$work/$1"
}
expect() {  # expect WHAT GOT WANTED
  [ "$2" = "$3" ] || fail "$1: answered '$2', expected '$3'"
}

x_server_start 640x480x24
# No window manager yet: the focus on the root is no window; a mapped window with the focus is one.
expect "no window manager, the focus on the root" "$(current root.png)" "CURRENT not found. 0"
x_server_spawn xlogo -title "Lone" -geometry 100x80+20+30
x_server_wait_for "window 'Lone'" xdotool search --onlyvisible --name '^Lone$'
lone=$(xdotool search --onlyvisible --name '^Lone$' | head -n 1)
xdotool windowfocus --sync "$lone"
expect "no window manager, the focus in a window" "$(current lone.png)" "0 1"
size=$(/usr/bin/identify -format %wx%h "$work/lone.png")
[ "$size" = 102x82 ] || fail "lone.png is $size, not the window with its border"

xdotool windowkill "$lone"
x_server_wait_for "the window to close" sh -c "! xdotool search --name '^Lone\$'"

# openbox with no client at all: it announces no active window and holds the focus itself.
x_server_spawn openbox --sm-disable
x_server_wait_for "openbox" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
sleep 0.5  # for openbox to take the focus
expect "openbox, no client" "$(current none.png)" "CURRENT not found. 0"
# A window it manages, made active, is the answer.
x_server_spawn xlogo -title "Managed" -geometry 100x80+200+100
x_server_wait_for "openbox to manage the window" sh -c "xprop -root _NET_CLIENT_LIST | grep -q 'window id'"
# Under load openbox lists the window before it is shown, and activates it a moment later.
x_server_wait_for "openbox to show the window" xdotool search --onlyvisible --name '^Managed$'
managed=$(xdotool search --onlyvisible --name '^Managed$' | head -n 1)
x_server_wait_for "the window to become active" sh -c \
  "xdotool windowactivate $managed; xprop -root _NET_ACTIVE_WINDOW | grep -q $(printf '0x%x' "$managed")"
expect "openbox, the window active" "$(current active.png)" "0 1"
echo "all checks passed"
