# An X server of the sourcing script's own, for the capture tests and the capture benchmark:
#
#   . tests/lib/x_server.sh
#   x_server_start 1024x768x24     # Xvfb on a free display, DISPLAY exported
#   x_server_spawn COMMAND...      # a client (window manager, window) stopped with the server
#   x_server_wait_for WHAT COMMAND...
#
# Everything started here is stopped, last first, and $x_server_work (a scratch folder) removed
# when the sourcing script exits, however it exits.

x_server_work=$(mktemp -d)
x_server_pids=()
x_server_stop_all() {
  for ((i = ${#x_server_pids[@]} - 1; i >= 0; i--)); do kill "${x_server_pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$x_server_work"
}
trap x_server_stop_all EXIT
trap 'exit 130' INT TERM

x_server_wait_for() {  # x_server_wait_for DESCRIPTION COMMAND...: polls the command for up to ten seconds
  local what=$1
  shift
  for _ in $(seq 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  echo "x_server.sh: timed out waiting for $what" >&2
  return 1
}

x_server_spawn() {
  "$@" >/dev/null 2>&1 &
  x_server_pids+=($!)
}

# Xvfb writes the display number when it is ready, and the line feed after it: a number without its
# line feed may still be half-written, and the server not yet taking connections.
x_server_display_line_complete() { [ "$(wc -l < "$x_server_work/display")" -ge 1 ]; }

x_server_start() {  # x_server_start WIDTHxHEIGHTxDEPTH
  # Xvfb chooses a free display itself and writes its number to descriptor 3 once it accepts clients.
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$x_server_work/display" \
    >"$x_server_work/xvfb.log" 2>&1 &
  x_server_pids+=($!)
  x_server_wait_for "Xvfb" x_server_display_line_complete
  DISPLAY=":$(head -n 1 "$x_server_work/display")"
  export DISPLAY
}

# openbox, once it manages the given number of windows: it takes over every mapped window when it
# starts, which is a surer sign of its being ready than anything it announces before.
x_server_start_openbox() {  # x_server_start_openbox WINDOWS
  x_server_spawn openbox --sm-disable
  x_server_wait_for "openbox to manage the windows" sh -c \
    "test \"\$(xprop -root _NET_CLIENT_LIST | tr -cd , | wc -c)\" -eq $(($1 - 1))"
  # Let the windows settle in their frames and draw before anything is read.
  sleep 0.5
}
