#!/usr/bin/env bash
# The thumbnailer's controls against the plain resize, on the 18-megapixel photo of Debian's
# mate-backgrounds (Elephants_5640x3172.jpg, progressive, and a baseline copy), all in one run:
# `cover` (each anchor) against the plain resize to the size it covers, and `linear` against the plain filter at three sizes, with the
# reduced decode and without, and on 8-bit gray; then vipsthumbnail's equivalents, whole
# processes, for scale. Prints the best of several runs and the ratios.
#
# Usage: bench/controls/run.sh [build-dir] [runs]     (default build/, 7 runs)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-7}
photo=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
[ -r "$photo" ] || { echo "needs $photo (Debian package mate-backgrounds)"; exit 1; }
[ -r "$build/lib/libvesmarin.so" ] || { echo "build the package first: $build/lib/libvesmarin.so"; exit 1; }
command -v vipsthumbnail >/dev/null || { echo "needs vipsthumbnail (scripts/install-deps.sh bench)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert "$photo" -resize 50% -colorspace Gray -depth 8 -define png:color-type=0 "$work/gray.png"
vips copy "$photo" "$work/baseline.jpg[Q=90]"
echo "load: $(uptime)"
LD_LIBRARY_PATH="$build/lib" regina "$top/bench/controls/controls.rexx" "$photo" "$work/baseline.jpg" \
  "$work" "$runs"

# Prints the best wall time in ms of $runs runs of the command.
measure() {
  local best="" start end t
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    t=$(( (end - start) / 1000 ))
    if [ -z "$best" ] || ((t < best)); then best=$t; fi
  done
  awk "BEGIN{printf \"%.1f\", $best / 1000}"
}
echo
echo "vipsthumbnail, whole processes (ms):"
centre=$(measure vipsthumbnail "$photo" -s 256x256 --smartcrop centre -o "$work/v.png")
attention=$(measure vipsthumbnail "$photo" -s 256x256 --smartcrop attention -o "$work/v.png")
plain=$(measure vipsthumbnail "$photo" -s 1410 -o "$work/v.png")
linear=$(measure vipsthumbnail "$photo" -s 1410 --linear -o "$work/v.png")
echo "  --smartcrop centre 256x256 $centre, attention $attention"
echo "  -s 1410 $plain, --linear $linear ($(awk "BEGIN{printf \"%.2f\", $linear / $plain}"))"
