# A headless Wayland compositor of the sourcing script's own, for the capture tests and the capture
# benchmark; its processes and scratch folder are kept by tests/lib/x_server.sh's bookkeeping
# (x_server_spawn, x_server_wait_for, $x_server_work), which stops and removes them on exit.
#
#   . tests/lib/wayland_session.sh
#   wayland_session_start_sway CONFIG OUTPUTS   # sway with that config and that many outputs
#   wayland_session_start_weston WIDTH HEIGHT   # weston, one output
#
# Both export XDG_RUNTIME_DIR (a folder of the session's own) and WAYLAND_DISPLAY, sway also
# SWAYSOCK; DISPLAY is unset. sway refuses to run as root, so as root the compositor runs as nobody,
# and the scratch folder is opened for it; the rest reach its sockets as root.

. "$(dirname "${BASH_SOURCE[0]}")/x_server.sh"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK

wayland_session_as_user=()
wayland_session_owner=$(id -un)
if [[ $(id -u) -eq 0 ]]; then
  wayland_session_as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  wayland_session_owner=nobody
fi
chmod 711 "$x_server_work"
export XDG_RUNTIME_DIR=$x_server_work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
chown "$wayland_session_owner" "$XDG_RUNTIME_DIR"

wayland_session_sway_ready() {
  ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock && test -S "$XDG_RUNTIME_DIR/wayland-1" &&
    test "$(swaymsg -s "$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock)" -t get_outputs |
      grep -c '"active": true')" -eq "$1"
}

wayland_session_start_sway() {  # wayland_session_start_sway CONFIG OUTPUTS
  local config=$x_server_work/sway.config
  printf '%s\n' "$1" >"$config"
  chmod 644 "$config"
  (cd "$x_server_work" && exec env WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_HEADLESS_OUTPUTS="$2" WLR_LIBINPUT_NO_DEVICES=1 "${wayland_session_as_user[@]}" \
    sway -c "$config") >"$x_server_work/sway.log" 2>&1 &
  x_server_pids+=($!)
  if ! x_server_wait_for "sway" wayland_session_sway_ready "$2"; then
    tail -n 20 "$x_server_work/sway.log" >&2
    return 1
  fi
  SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock)
  export SWAYSOCK WAYLAND_DISPLAY=wayland-1
}

wayland_session_start_weston() {  # wayland_session_start_weston WIDTH HEIGHT
  (cd "$x_server_work" && exec weston --backend=headless-backend.so --socket=wayland-weston \
    --width="$1" --height="$2" --idle-time=0) >"$x_server_work/weston.log" 2>&1 &
  x_server_pids+=($!)
  x_server_wait_for "weston" test -S "$XDG_RUNTIME_DIR/wayland-weston"
  export WAYLAND_DISPLAY=wayland-weston
}
