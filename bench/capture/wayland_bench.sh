#!/usr/bin/env bash
# Captures the desktop and a window of a headless sway (one output of 1920x1080, then of 3840x2160,
# a photograph as wallpaper and a few windows of the tests' client on it) to BMP and to PNG with
# tiloCapture, and in the same run with grim (PNG at its default compression; PPM, its uncompressed
# format, beside our BMP; the window as the area that sway gives it, border and title bar
# included); prints the median times, grim's times as multiples of ours, and how many pels of our
# BMP differ from grim's PPM. The files are written into a scratch folder under TMPDIR (/tmp unless
# set).
#
#   wayland_bench.sh BUILD_DIR [RUNS]
#
# tiloCapture is timed per call inside one running interpreter and per process, interpreter start
# and package loading included (the fair match for grim, which is one process). sway refuses to run
# as root; as root the script runs it as nobody.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_arguments "$@"
client=$build/tests/capture/wl_window  # the tests' window client: the tree must build the tests
[[ -x $client ]] || { echo "wayland_bench.sh: no $client (build with VESMARIN_TESTS=ON)" >&2; exit 1; }
waytool=$here/../../tests/capture/waytool.sh
export LD_LIBRARY_PATH="$build/lib"
work=$(mktemp -d)  # time_runs keeps a run's errors here; each screen has a folder of its own
trap 'rm -rf "$work"' EXIT

# bench_output WIDTH HEIGHT: its own sway, stopped when the subshell that runs it ends.
bench_output() {
  local width=$1 height=$2 colour
  . "$here/../../tests/lib/wayland_session.sh"
  wayland_session_start_sway "output HEADLESS-1 mode ${width}x${height} position 0 0 bg $wallpaper fill" 1
  for colour in d02020 20a0f0 10c040; do
    x_server_spawn "$client" "Window $colour" bench "$colour" 500 400
  done
  sleep 2
  work=$x_server_work
  cd "$work"
  bench_subject "${width}x${height} sway desktop" DESKTOP all
  bench_subject "${width}x${height} sway window" "Window d02020" "$("$waytool" frame "Window d02020")"
}

# bench_subject LABEL SELECTOR GEOMETRY: the table for one subject; grim reads GEOMETRY ("X,Y WxH",
# or all: every output).
bench_subject() {
  local label=$1 selector=$2 area=()
  [[ $3 == all ]] || area=(-g "'$3'")
  declare -A ms
  time_captures "$selector"
  ms[grim.png]=$(time_runs "grim ${area[*]} grim.png")
  ms[grim.bmp]=$(time_runs "grim ${area[*]} -t ppm grim.ppm")

  print_captures "$label"
  print_row "grim (PPM | PNG)" grim
  print_ratio "grim / tiloCapture (process)" grim process
  print_ratio "grim / tiloCapture (call)" grim call
  printf '%-34s %10s\n' "pels of the BMP unlike grim's" \
    "$(/usr/bin/compare -metric AE shot.bmp grim.ppm null: 2>&1 || true)"
  echo
}

echo "$(uptime)"
for size in "1920 1080" "3840 2160"; do
  (bench_output $size)
done
print_start_times
