#!/usr/bin/env bash
# PNG benchmark, whole processes, all in one run, the peers measured beside us:
#  1. the 18-megapixel photo of Debian's mate-backgrounds (Elephants_5640x3172.jpg) saved as PNG by
#     Pillow, reduced to 1410 x 793 PNG with Lanczos-3: ours, vips, gm, Pillow;
#  2. the same PNG made into a 160-pel PNG thumbnail: ours, vipsthumbnail, Pillow;
#  3. the photo as PPM written as a PNG of the same size: ours, vips, gm, Pillow;
#  4. a 3840 x 2160 screen-like PNG (make_screen.sh, saved by Pillow) copied to PNG: the same;
#  5. that screen shown as the root window of a 3840 x 2160 Xvfb, captured to PNG:
#     tiloCapture('DESKTOP', ...) and ImageMagick's `import -window root`.
# Each run takes every tool once, in turn; the table has the median of the runs, each peer's
# time divided by ours, and for the written PNGs their size divided by Pillow's. The load average
# is printed before and after: the machine may be shared.
#
# Usage: bench/png/run.sh [build-dir] [runs]     (default build/, 7 runs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-7}
"$top/scripts/install-deps.sh" bench
photo=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
[ -r "$photo" ] || { echo "needs $photo (Debian package mate-backgrounds)"; exit 1; }
[ -r "$build/lib/libvesmarin.so" ] || { echo "build the package first: $build/lib/libvesmarin.so"; exit 1; }
magick=/usr/bin  # ImageMagick itself, whatever stands in front of it on the PATH

. "$top/tests/lib/x_server.sh"
work=$x_server_work
/usr/bin/python3 -c "
import sys; from PIL import Image
im = Image.open(sys.argv[1]); im.save(sys.argv[2]); im.save(sys.argv[3])" \
  "$photo" "$work/photo.png" "$work/photo.ppm"
"$here/make_screen.sh" "$work/screen.ppm"
/usr/bin/python3 -c "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])" \
  "$work/screen.ppm" "$work/screen.png"

cat > "$work/pillow.py" <<'PY'
import sys
from PIL import Image
job, source, target = sys.argv[1:4]
with Image.open(source) as im:
    if job == "resize":
        im = im.resize((1410, 793), Image.LANCZOS)
    elif job == "thumbnail":
        im.thumbnail((160, 160), Image.LANCZOS)
    im.save(target)
PY

# Each tool's command line: command_TOOL job source target.
command_ours() {
  case $1 in
    resize) echo regina "$top/bench/resize/resize_one.rexx" "$2" "$3" 1410 793 ;;
    thumbnail) echo regina "$top/bench/thumbnail/thumbnail_one.rexx" "$2" "$3" 160 ;;
    copy) echo regina "$here/copy_one.rexx" "$2" "$3" ;;
  esac
}
command_vips() {
  case $1 in
    resize) echo vips resize "$2" "$3" 0.25 --kernel lanczos3 ;;
    thumbnail) echo vipsthumbnail "$2" -s 160 -o "$3" ;;
    copy) echo vips copy "$2" "$3" ;;
  esac
}
command_gm() {
  case $1 in
    resize) echo gm convert "$2" -filter Lanczos -resize '1410x793!' "$3" ;;
    copy) echo gm convert "$2" "$3" ;;
  esac
}
command_pillow() { echo /usr/bin/python3 "$work/pillow.py" "$1" "$2" "$3"; }

export LD_LIBRARY_PATH="$build/lib"

# Milliseconds of one run of the command.
once() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>"$work/err" || { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
  echo "($EPOCHREALTIME - $start) * 1000" | bc
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-34s %-14s %9s %8s %11s\n' job tool ms 'ours x' 'size/Pillow'
# job label source tools...: every tool once per run, in turn; then one line per tool.
bench_row() {
  local job=$1 label=$2 source=$3 tool
  shift 3
  declare -A times=()
  for ((r = 0; r < runs; r++)); do
    for tool in "$@"; do
      times[$tool]+=" $(once $(command_$tool "$job" "$work/$source" "$work/$tool.png"))"
    done
  done
  local ourMs pillowBytes=""
  ourMs=$(median ${times[ours]})
  [[ " $* " == *" pillow "* ]] && pillowBytes=$(stat -c %s "$work/pillow.png")
  for tool in "$@"; do
    local ms ratio="" size=""
    ms=$(median ${times[$tool]})
    [ "$tool" != ours ] && ratio=$(echo "scale=2; $ms / $ourMs" | bc)
    if [ "$job" != thumbnail ] && [ -n "$pillowBytes" ]; then
      size=$(echo "scale=4; $(stat -c %s "$work/$tool.png") / $pillowBytes" | bc)
    fi
    printf '%-34s %-14s %9.1f %8s %11s\n' "$label" "$tool" "$ms" "$ratio" "$size"
  done
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
bench_row resize "photo PNG -> 1410x793 PNG" photo.png ours vips gm pillow
bench_row thumbnail "photo PNG -> 160 thumbnail" photo.png ours vips pillow
bench_row copy "photo PPM -> PNG" photo.ppm ours vips gm pillow
bench_row copy "3840x2160 screen PNG -> PNG" screen.png ours vips gm pillow

# The capture: the screen as the root window's picture.
x_server_start 3840x2160x24
"$magick/display" -window root "$work/screen.png" || true  # sets it, then answers 1
cd "$work"
captures=() imports=()
for ((r = 0; r < runs; r++)); do
  captures+=("$(once regina "$top/bench/capture/capture_once.rexx" "$work/capture.png")")
  imports+=("$(once "$magick/import" -window root "$work/import.png")")
done
ourMs=$(median "${captures[@]}")
importMs=$(median "${imports[@]}")
printf '%-34s %-14s %9.1f %8s\n' "3840x2160 X11 desktop -> PNG" ours "$ourMs" ""
printf '%-34s %-14s %9.1f %8s\n' "3840x2160 X11 desktop -> PNG" import "$importMs" \
  "$(echo "scale=2; $importMs / $ourMs" | bc)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ours x: the peer's median time divided by ours (above 1: we are faster)."
