#!/usr/bin/env bash
# File-to-file resize benchmark: the 5640 x 3172 photo of Debian's mate-backgrounds reduced to
# 1410 x 793 with Lanczos-3, by our package through regina and a REXX procedure, and in the same run
# by `vips resize`, GraphicsMagick's `gm convert` and Pillow, for JPEG, PNG and PPM files. Prints the
# best wall time of several runs and the peak resident memory of each, and our ratio to each peer.
#
# Usage: bench/resize/run.sh [build-dir] [runs]     (default build/, 5 runs)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-5}
"$top/scripts/install-deps.sh" bench
photo=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
[ -r "$photo" ] || { echo "needs $photo (Debian package mate-backgrounds)"; exit 1; }
[ -r "$build/lib/libvesmarin.so" ] || { echo "build the package first: $build/lib/libvesmarin.so"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$photo" "$work/photo.jpg"
vips copy "$work/photo.jpg" "$work/photo.png"
vips copy "$work/photo.jpg" "$work/photo.ppm"
W=1410 H=793

# Prints "seconds peak-KiB" of the fastest of $runs runs of the command.
measure() {
  local best="" bestmem=""
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
      echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    read -r t m < "$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t bestmem=$m; fi
  done
  echo "$best $bestmem"
}

# Each tool as a command line: tool source target.
cat > "$work/pillow.py" <<PY
import sys
from PIL import Image
Image.open(sys.argv[1]).resize(($W, $H), Image.LANCZOS).save(sys.argv[2])
PY
ours() { echo env LD_LIBRARY_PATH="$build/lib" regina "$top/bench/resize/resize_one.rexx" "$1" "$2" $W $H; }
vipsResize() { echo vips resize "$1" "$2" 0.25 --kernel lanczos3; }
gmResize() { echo gm convert "$1" -filter Lanczos -resize "${W}x${H}!" "$2"; }
pillowResize() { echo /usr/bin/python3 "$work/pillow.py" "$1" "$2"; }

printf '%-5s %-9s %8s %9s %8s\n' format tool seconds 'peak MiB' 'ours x'
for ext in jpg png ppm; do
  read -r ot om < <(measure $(ours "$work/photo.$ext" "$work/out.$ext"))
  printf '%-5s %-9s %8.2f %9.1f %8s\n' "$ext" vesmarin "$ot" "$(awk "BEGIN{print $om/1024}")" ""
  for peer in vipsResize gmResize pillowResize; do
    read -r pt pm < <(measure $($peer "$work/photo.$ext" "$work/peer.$ext"))
    printf '%-5s %-9s %8.2f %9.1f %8.2f\n' "$ext" "${peer%Resize}" "$pt" \
      "$(awk "BEGIN{print $pm/1024}")" "$(awk "BEGIN{print $pt/$ot}")"
  done
done
echo "ours x: the peer's time divided by ours (above 1: we are faster)."
