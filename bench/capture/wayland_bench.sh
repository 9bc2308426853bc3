#!/usr/bin/env bash
# Captures the desktop of a headless sway (one 1920x1080 output, a photograph as wallpaper and a
# few windows of the tests' client on it) to BMP and to PNG with tiloCapture, and in the same run
# with grim (PNG at its default compression; PPM, its uncompressed format, beside our BMP); prints
# the median times and grim's times as multiples of ours. The files are written into a scratch folder
# under TMPDIR (/tmp unless set).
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

. "$here/../../tests/lib/wayland_session.sh"
work=$x_server_work
wayland_session_start_sway "output HEADLESS-1 mode 1920x1080 position 0 0 bg $wallpaper fill" 1
for colour in d02020 20a0f0 10c040; do
  x_server_spawn "$client" "Window $colour" bench "$colour" 500 400
done
sleep 2

export LD_LIBRARY_PATH="$build/lib"
cd "$work"

declare -A ms
for format in bmp png; do
  ms[call.$format]=$(call_ms "shot.$format")
  ms[process.$format]=$(time_runs "regina '$here/capture_once.rexx' shot.$format")
done
ms[grim.png]=$(time_runs "grim grim.png")
ms[grim.bmp]=$(time_runs "grim -t ppm grim.ppm")

print_header "1920x1080 sway desktop, median of $runs"
print_row "tiloCapture, per call" call
print_row "tiloCapture, per process" process
print_row "grim (PPM | PNG)" grim
print_ratio "grim / tiloCapture (process)" grim process
print_ratio "grim / tiloCapture (call)" grim call
print_start_times
