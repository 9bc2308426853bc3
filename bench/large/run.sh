#!/usr/bin/env bash
# Large sources to a 1000-pel JPEG, whole processes, all in one run: the 600 Mpel (30000 x 20000)
# baseline JPEG, PNG, striped and tiled LZW TIFF, and the 2 Gpel (50000 x 40000) tiled LZW
# BigTIFF and PNG that bench/large/make_sources.sh makes once into its cache folder, each fitted
# into 1000 x 1000 with Lanczos-3 by our package through regina, by vipsthumbnail, and by a Pillow
# script (Image.thumbnail, its draft mode for JPEG) for the 600 Mpel sources. Every process runs on
# the same processors (taskset); each figure is the median wall time of the runs, with the peak
# resident memory of the median run (GNU time), and the peer's time divided by ours. A call that
# fails shows its answer instead.
#
# Usage: bench/large/run.sh [build-dir] [runs] [cpus]   (default build/, 3 runs, processors 0-6)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-3}
cpus=${3:-0-6}
cache=${VESMARIN_BENCH_CACHE:-/var/tmp/vesmarin-bench}
[ -r "$build/lib/libvesmarin.so" ] || { echo "build the package first: $build/lib/libvesmarin.so"; exit 1; }
for tool in vipsthumbnail /usr/bin/python3 taskset; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh bench)"; exit 1; }
done
"$top/bench/large/make_sources.sh" >/dev/null
export LD_LIBRARY_PATH="$build/lib"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/pillow.py" <<'PY'
import sys
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
with Image.open(sys.argv[1]) as im:
    im.thumbnail((1000, 1000), Image.LANCZOS)
    im.convert("RGB").save(sys.argv[2])
PY
ours() { echo regina "$top/bench/thumbnail/thumbnail_one.rexx" "$1" "$2" 1000; }
vips() { echo vipsthumbnail "$1" -s 1000 -o "$2"; }
pillow() { echo /usr/bin/python3 "$work/pillow.py" "$1" "$2"; }

# Prints "seconds peak-MiB" of the median of $runs runs, or "failed" and the tool's last line.
measure() {
  local results=() start end t m
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/out.jpg"
    start=$(date +%s%N)
    if ! /usr/bin/time -v -o "$work/time" taskset -c "$cpus" "$@" >"$work/log" 2>&1; then
      echo "failed: $(tail -n 1 "$work/log")"
      return
    fi
    end=$(date +%s%N)
    t=$(awk "BEGIN{printf \"%.3f\", ($end - $start) / 1e9}")
    m=$(awk '/Maximum resident set size/ {printf "%.0f", $NF / 1024}' "$work/time")
    [ -s "$work/out.jpg" ] || { echo "failed: no target"; return; }
    results+=("$t $m")
  done
  printf '%s\n' "${results[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

echo "processors $cpus, $runs runs each; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-26s %-14s %9s %9s %8s\n' source tool seconds 'peak MiB' 'ours x'
for source in 600.jpg 600.png 600-striped.tif 600-tiled.tif 2g-tiled.tif 2g.png; do
  read -r ot om < <(measure $(ours "$cache/$source" "$work/out.jpg")) || true
  printf '%-26s %-14s %9s %9s\n' "$source" vesmarin "$ot" "${om:-}"
  peers="vips"
  case $source in 600*) peers="vips pillow" ;; esac
  for peer in $peers; do
    read -r pt pm < <(measure $($peer "$cache/$source" "$work/out.jpg")) || true
    ratio=""
    if [[ $ot =~ ^[0-9.]+$ && $pt =~ ^[0-9.]+$ ]]; then
      ratio=$(awk "BEGIN{printf \"%.2f\", $pt / $ot}")
    fi
    printf '%-26s %-14s %9s %9s %8s\n' "" "$peer" "$pt" "${pm:-}" "$ratio"
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ours x: the peer's time divided by ours (above 1: we are faster)."
