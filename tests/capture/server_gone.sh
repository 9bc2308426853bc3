#!/usr/bin/env bash
# The capture survives its X server: a capture under a file-size limit answers "29"; a server killed
# while the captures run, and one stopped (SIGSTOP) while they run, end the captures with the
# desktop's not-found answer, and the procedure goes on, within a few seconds of the event (loosely
# checked: the bound is five seconds for a server that leaves a request unanswered). The screen is
# large, so that the event mostly lands inside a capture's reading of the pels.
# Arguments: the regina executable. VESMARIN_REXX_ENV may hold variables for the interpreter alone.
set -euo pipefail
regina=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb=
stop_server() {
  [ -n "$xvfb" ] || return 0
  kill -CONT "$xvfb" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=
}
trap 'stop_server; rm -rf "$work"' EXIT
unset LD_PRELOAD
fail() { echo "FAILED: $*"; exit 1; }
now() { date +%s%N; }  # nanoseconds

start_server() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 4000x3000x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 200); do
    [ "$(wc -l < "$work/display" 2>/dev/null || echo 0)" -ge 1 ] && break
    sleep 0.05
  done
  export DISPLAY=":$(head -n 1 "$work/display")"
}
captures() {  # captures TIMES: the procedure, bounded in time however the library behaves
  timeout -s KILL 60 env --default-signal=XFSZ ${VESMARIN_REXX_ENV:-} "$regina" \
    "$here/capture_until_failure.rexx" "$work/out/desk.bmp" "$1"
}
expect_answer() {  # expect_answer OUTPUT WANTED WHAT
  [ "$1" = "$2"$'\n''the procedure went on' ] || fail "$3 gave '$1'"
  [ -z "$(ls -A "$work/out" | grep -v '^desk.bmp$')" ] || fail "$3 left a temporary file"
}

start_server
mkdir "$work/out"
got=$( (ulimit -f 1000; captures 1) ) || fail "the procedure ended under the size limit"
expect_answer "$got" 29 "a capture under a file-size limit"

# event SIGNAL: the captures run until the server has had the signal; prints the milliseconds from
# the signal to the procedure's end. The procedure's output goes to $work/answer.
event() {
  rm -f "$work/out/desk.bmp"
  captures 1000 >"$work/answer" &
  local procedure=$! sent
  for _ in $(seq 400); do [ -s "$work/out/desk.bmp" ] && break; sleep 0.05; done
  [ -s "$work/out/desk.bmp" ] || fail "no capture succeeded before the $1"
  sleep 0.1
  sent=$(now)
  kill -"$1" "$xvfb"
  wait "$procedure" || fail "the procedure ended with status $? after the $1"
  echo $((($(now) - sent) / 1000000))
}

ms=$(event KILL)
expect_answer "$(cat "$work/answer")" "DESKTOP not found." "a killed server"
((ms < 5000)) || fail "the captures took $ms ms to notice the killed server"
stop_server

start_server
ms=$(event STOP)
expect_answer "$(cat "$work/answer")" "DESKTOP not found." "a stopped server"
((ms < 20000)) || fail "the captures waited $ms ms for the stopped server"
echo "all checks passed (the stopped server noticed after $ms ms)"
