#!/usr/bin/env bash
# Captures the desktop of a headless sway (one 1920x1080 output, a photograph as wallpaper and a
# few windows of the tests' client on it) to BMP and to PNG with tiloCapture, and in the same run
# with grim (PNG at its default compression; PPM, its uncompressed format, beside our BMP); prints
# the median times and grim's times as multiples of ours.
#
#   wayland_bench.sh BUILD_DIR [RUNS]
#
# tiloCapture is timed per call inside one running interpreter and per process, interpreter start
# and package loading included (the fair match for grim, which is one process). sway refuses to run
# as root; as root the script runs it as nobody.
set -euo pipefail

build=$(cd "$1" && pwd)
runs=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
wallpaper=/usr/share/backgrounds/mate/nature/Garden.jpg
client=$build/tests/capture/wl_window

work=$(mktemp -d)
chmod 711 "$work"
pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop_all EXIT
unset DISPLAY WAYLAND_DISPLAY

as_user=()
owner=$(id -un)
if [[ $(id -u) -eq 0 ]]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  owner=nobody
fi
export XDG_RUNTIME_DIR=$work/runtime HOME=$work
mkdir -m 700 "$XDG_RUNTIME_DIR"
chown "$owner" "$XDG_RUNTIME_DIR"
cat >"$work/sway.config" <<CONFIG
output HEADLESS-1 mode 1920x1080 position 0 0 bg $wallpaper fill
CONFIG
chmod 644 "$work/sway.config"
(cd "$work" && exec env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
  WLR_LIBINPUT_NO_DEVICES=1 "${as_user[@]}" sway -c "$work/sway.config") >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [[ -S $XDG_RUNTIME_DIR/wayland-1 ]] && break; sleep 0.05; done
export WAYLAND_DISPLAY=wayland-1
for colour in d02020 20a0f0 10c040; do
  "$client" "Window $colour" bench "$colour" 500 400 >/dev/null 2>&1 &
  pids+=($!)
done
sleep 2

export LD_LIBRARY_PATH="$build/lib"
cd "$work"
source "$here/timing.sh"

declare -A ms
for format in bmp png; do
  ms[call.$format]=$(regina "$here/capture_calls.rexx" "shot.$format" "$runs" | awk '{ print $1 }')
  ms[process.$format]=$(time_runs "regina '$here/capture_once.rexx' shot.$format")
done
ms[grim.png]=$(time_runs "grim grim.png")
ms[grim.bmp]=$(time_runs "grim -t ppm grim.ppm")

printf '%-34s %10s %10s\n' "1920x1080 sway desktop, median of $runs" BMP PNG
row() { printf '%-34s %8.1f ms %7.1f ms\n' "$1" "${ms[$2.bmp]}" "${ms[$2.png]}"; }
row "tiloCapture, per call" call
row "tiloCapture, per process" process
row "grim (PPM | PNG)" grim
ratio() {
  printf '%-34s %9.1fx %9.1fx\n' "$1" "$(echo "${ms[$2.bmp]} / ${ms[$3.bmp]}" | bc -l)" \
    "$(echo "${ms[$2.png]} / ${ms[$3.png]}" | bc -l)"
}
ratio "grim / tiloCapture (process)" grim process
ratio "grim / tiloCapture (call)" grim call
