#!/usr/bin/env bash
# Thumbnail benchmark, whole processes, all in one run:
#  1. one thumbnail of the 18-megapixel photo of Debian's mate-backgrounds
#     (Elephants_5640x3172.jpg), as a baseline JPEG of quality 90, as the same with a restart
#     marker after every row of MCUs (cjpeg -restart 1) and as the progressive original, fitted
#     into 160 x 160 and 1410 x 1410 with Lanczos-3, by our package through regina, by
#     vipsthumbnail, by a Pillow script using Image.thumbnail (which decodes with its draft mode)
#     and by `gm convert -size ... -thumbnail`, each writing a JPEG;
#  2. our baseline and restart-marker thumbnails on 1, 2, 4, 8 and all of the processors this
#     process may use (taskset), with the speed-up over one;
#  3. a folder of 200 photos (the backgrounds' JPEGs at several sizes) made into 256-pel
#     thumbnails with GNU parallel on every core: our procedure per file, the example
#     parallel-thumbnails.sh, and vipsthumbnail per file.
# Prints the best wall time of several runs with the peak resident memory of that run (for the
# folder: of its largest process), and each peer's time divided by ours.
#
# Usage: bench/thumbnail/run.sh [build-dir] [runs]     (default build/, 7 runs)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-7}
backgrounds=/usr/share/backgrounds/mate
photo=$backgrounds/abstract/Elephants_5640x3172.jpg
[ -r "$photo" ] || { echo "needs $photo (Debian package mate-backgrounds)"; exit 1; }
[ -r "$build/lib/libvesmarin.so" ] || { echo "build the package first: $build/lib/libvesmarin.so"; exit 1; }
for tool in vipsthumbnail gm parallel /usr/bin/python3 cjpeg djpeg taskset; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh bench)"; exit 1; }
done
export LD_LIBRARY_PATH="$build/lib"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vips copy "$photo" "$work/baseline.jpg[Q=90]"
djpeg "$photo" | cjpeg -quality 90 -restart 1 > "$work/restart.jpg"
cp "$photo" "$work/progressive.jpg"

# Prints "seconds peak-KiB" of the fastest of $runs runs of the command: wall time to the
# millisecond (GNU time's %e has only hundredths), peak memory from GNU time.
measure() {
  local best="" bestmem="" start end t m
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
      echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    end=$(date +%s%N)
    t=$(awk "BEGIN{print ($end - $start) / 1e9}")
    read -r m < "$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t bestmem=$m; fi
  done
  echo "$best $bestmem"
}

cat > "$work/pillow.py" <<'PY'
import sys
from PIL import Image
size = int(sys.argv[3])
with Image.open(sys.argv[1]) as im:
    im.thumbnail((size, size), Image.LANCZOS)
    im.save(sys.argv[2])
PY
# Each tool as a command line: source target size.
ours() { echo regina "$top/bench/thumbnail/thumbnail_one.rexx" "$1" "$2" "$3"; }
vips() { echo vipsthumbnail "$1" -s "$3" -o "$2"; }
pillow() { echo /usr/bin/python3 "$work/pillow.py" "$1" "$2" "$3"; }
gm() { echo gm convert -size "$3x$3" "$1" -thumbnail "$3x$3" "$2"; }

row() {  # job tool seconds KiB [our seconds]
  local ratio=""
  [ -n "${5:-}" ] && ratio=$(awk "BEGIN{printf \"%.2f\", $3/$5}")
  printf '%-22s %-16s %8.3f %9.1f %8s\n' "$1" "$2" "$3" "$(awk "BEGIN{print $4/1024}")" "$ratio"
}

# The machine's load, before and after: peers and we share it alike, but a loaded machine
# flattens the speed-up of the parallel decoding.
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-22s %-16s %8s %9s %8s\n' job tool seconds 'peak MiB' 'ours x'
for source in baseline restart progressive; do
  for size in 160 1410; do
    job="$source $size"
    read -r ot om < <(measure $(ours "$work/$source.jpg" "$work/ours.jpg" $size))
    row "$job" vesmarin "$ot" "$om"
    for peer in vips pillow gm; do
      read -r pt pm < <(measure $($peer "$work/$source.jpg" "$work/$peer.jpg" $size))
      row "$job" "$peer" "$pt" "$pm" "$ot"
    done
  done
done

# Ours on the first n processors this process may use.
processors=$(taskset -pc $$ | sed 's/.*: //')
cpuList() { /usr/bin/python3 - "$processors" "$1" <<'PY'
import sys
cpus = []
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    cpus += range(int(a), int(b or a) + 1)
n = int(sys.argv[2])
print(",".join(map(str, cpus[:n] if n else cpus)))
PY
}
all=$(cpuList 0 | tr ',' '\n' | wc -l)
printf '\n%-22s %-16s %8s %9s %8s\n' job processors seconds 'peak MiB' 'speed-up'
for job in "baseline 160" "baseline 1410" "restart 160"; do
  read -r source size <<<"$job"
  one=""
  for n in $(printf '%s\n' 1 2 4 8 "$all" | awk -v all="$all" '$1 <= all' | sort -nu); do
    read -r t m < <(measure taskset -c "$(cpuList "$n")" $(ours "$work/$source.jpg" "$work/ours.jpg" "$size"))
    [ -n "$one" ] || one=$t
    printf '%-22s %-16s %8.3f %9.1f %8s\n' "$job" "$n" "$t" "$(awk "BEGIN{print $m/1024}")" \
      "$(awk "BEGIN{printf \"%.2f\", $one/$t}")"
  done
done
echo

# The folder: each of the backgrounds' JPEGs at 13 widths from 640 to 5640 pels (baseline,
# quality 90), the first 200 of them.
mkdir -p "$work/folder"
for jpeg in "$backgrounds"/*/*.jpg; do
  for width in 640 960 1280 1600 1920 2400 2800 3200 3840 4200 4800 5200 5640; do
    echo "$jpeg $width"
  done
done > "$work/sizes"
head -n 200 "$work/sizes" | parallel --colsep ' ' \
  'vips resize {1} '"$work"'/folder/{#}.jpg[Q=90] $(echo "{2} / $(vipsheader -f width {1})" | bc -l)'
count=$(find "$work/folder" -name '*.jpg' | wc -l)
# Each folder job as a shell command line that starts from an empty output folder.
fresh="rm -rf '$work/out' && mkdir '$work/out' &&"
photos="find '$work/folder' -name '*.jpg' -print0 | parallel -0"
folderOurs="$fresh $photos regina '$top/bench/thumbnail/thumbnail_one.rexx' {} '$work/out/{/}' 256"
folderExample="rm -rf '$work/out' && '$top/examples/parallel-thumbnails.sh' '$work/folder' '$work/out' 256"
folderVips="$fresh $photos vipsthumbnail {} -s 256 -o '$work/out/%s.jpg'"

job="folder of $count, 256"
read -r ft fm < <(measure bash -c "$folderOurs")
row "$job" vesmarin "$ft" "$fm"
read -r et em < <(measure bash -c "$folderExample")
row "$job" 'example script' "$et" "$em" "$ft"
read -r vt vm < <(measure bash -c "$folderVips")
row "$job" vipsthumbnail "$vt" "$vm" "$ft"
echo "ours x: the peer's time divided by ours (above 1: we are faster)."
echo "peak MiB: of the largest process (for the folder: one job, or GNU parallel itself)."
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
