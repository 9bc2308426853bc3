#!/usr/bin/env bash
# Every read format against its peers, whole processes, all in one run. The 18-megapixel photo of
# Debian's mate-backgrounds (Elephants_5640x3172.jpg) is made into one file of each format by that
# format's own tools (cjpeg, pnmtopng, cwebp, avifenc, heif-enc, cjxl, ppm2tiff, pamtogif,
# ppmtobmp; kept in a cache folder between runs; the HEIC once without and once with a 512-pel
# thumbnail, as phones store one), and each file goes through two jobs:
#  - thumbnail: fitted into 256 x 256 with Lanczos-3 and written as JPEG of quality 85: ours
#    (thumbnail_one.rexx), vipsthumbnail, Pillow's Image.thumbnail, ImageMagick's -thumbnail;
#  - 1600 px: resized to 1600 pels wide with Lanczos-3 and written back in the source's format
#    (HEIC, which we do not write, as JPEG of quality 85): ours (width_one.rexx), vips resize,
#    Pillow's resize, ImageMagick's -resize. The GIF is resized with nearest neighbour by every
#    tool: a filter makes its pels true colour, which our GIF writer does not quantise.
# Every process is pinned to the same processors (taskset). Each run takes every tool once, in
# turn; a row has each tool's median and each peer's time divided by ours. A tool that cannot read
# the format shows a dash. The load average is printed before and after: the machine may be shared.
#
# Usage: bench/formats/run.sh [build-dir] [runs] [processors]
#        (default build/, 7 runs, the last 7 processors this process may use)
# Environment: VESMARIN_BENCH_CACHE, the folder of the made files (default /var/tmp/vesmarin-bench);
#              KEEP_OURS=folder keeps our outputs there, named job-source.ext, for comparing builds;
#              ROWS="webp-lossy avif ..." measures those sources alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-7}
photo=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
cache=${VESMARIN_BENCH_CACHE:-/var/tmp/vesmarin-bench}
[ -r "$build/lib/libvesmarin.so" ] || { echo "build the package first: $build/lib/libvesmarin.so"; exit 1; }
"$top/scripts/install-deps.sh" bench
[ -r "$photo" ] || { echo "needs $photo (Debian package mate-backgrounds)"; exit 1; }
magick=/usr/bin  # ImageMagick itself, whatever stands in front of it on the PATH

allowed=$(taskset -pc $$ | sed 's/.*: //')
processors=${3:-$(/usr/bin/python3 - "$allowed" <<'PY'
import sys
cpus = []
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    cpus += range(int(a), int(b or a) + 1)
print(",".join(map(str, cpus[-7:])))
PY
)}

# The sources, made once: "name extension" of each, in the table's order.
sources=(
  "baseline jpg" "progressive jpg" "png png" "webp-lossy webp" "webp-lossless webp"
  "avif avif" "heic heic" "heic-thumbnail heic" "jxl-lossy jxl" "jxl-lossless jxl"
  "tiff-none tif" "tiff-lzw tif" "tiff-deflate tif" "gif gif" "bmp bmp"
)
mkdir -p "$cache"
make_source() {  # name file: writes the file from the photo (as PPM and PNG in the cache)
  local ppm=$cache/photo.ppm png=$cache/photo.png
  case $1 in
    baseline) cjpeg -quality 90 "$ppm" > "$2" ;;  # 4:2:0
    progressive) cp "$photo" "$2" ;;               # the original: progressive, 4:2:2
    png) pnmtopng "$ppm" > "$2" ;;
    webp-lossy) cwebp -quiet -q 80 "$png" -o "$2" ;;
    webp-lossless) cwebp -quiet -lossless "$png" -o "$2" ;;
    avif) avifenc -j 8 -s 6 -d 8 -y 420 --min 18 --max 22 "$png" "$2" >/dev/null ;;
    heic) heif-enc -q 50 "$png" -o "$2" >/dev/null ;;
    heic-thumbnail) heif-enc -q 50 -t 512 "$png" -o "$2" >/dev/null ;;  # as phones store one
    jxl-lossy) cjxl --quiet "$png" "$2" ;;  # distance 1
    jxl-lossless) cjxl --quiet -d 0 "$png" "$2" ;;
    tiff-none) ppm2tiff -c none "$ppm" "$2" ;;
    tiff-lzw) ppm2tiff -c lzw:2 "$ppm" "$2" ;;  # the horizontal predictor, as most writers use
    tiff-deflate) ppm2tiff -c zip:2 "$ppm" "$2" ;;
    gif) pnmquant 256 "$ppm" 2>/dev/null | pamtogif > "$2" ;;
    bmp) ppmtobmp "$ppm" > "$2" 2>/dev/null ;;
  esac
}
[ -s "$cache/photo.ppm" ] || djpeg -ppm "$photo" > "$cache/photo.ppm"
[ -s "$cache/photo.png" ] || pnmtopng "$cache/photo.ppm" > "$cache/photo.png"
for entry in "${sources[@]}"; do
  read -r name ext <<<"$entry"
  file=$cache/$name.$ext
  [ -s "$file" ] || { echo "making $file" >&2; make_source "$name" "$file.part" && mv "$file.part" "$file"; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/pillow.py" <<'PY'
import sys
from PIL import Image
job, source, target, name = sys.argv[1:5]
kernel = Image.NEAREST if name == "gif" else Image.LANCZOS
with Image.open(source) as im:
    if job == "thumbnail":
        im.thumbnail((256, 256), Image.LANCZOS)
        im.convert("RGB").save(target, quality=85)
        sys.exit()
    im = im.resize((1600, round(im.height * 1600 / im.width)), kernel)
    options = {
        "baseline": {"quality": 85}, "progressive": {"quality": 85},
        "webp-lossy": {"quality": 80}, "webp-lossless": {"lossless": True, "quality": 90},
        "tiff-none": {"compression": None}, "tiff-lzw": {"compression": "tiff_lzw"},
        "tiff-deflate": {"compression": "tiff_adobe_deflate"},
    }.get(name, {})
    im.save(target, **options)
PY

# Each tool's command line: command_TOOL job source-name source-file target; nothing for a format
# it cannot read.
pillow_reads() { case $1 in avif|heic*|jxl-*) return 1 ;; esac; }
magick_reads() { case $1 in jxl-*) return 1 ;; esac; }
target_ext() {  # job source-name source-extension: the target's extension
  if [ "$1" = thumbnail ] || [ "$3" = heic ]; then echo jpg; else echo "$3"; fi
}
our_options() {
  case $1 in
    baseline|progressive|heic*) echo quality=85 ;;
    webp-lossy) echo quality=80 ;;
    webp-lossless|jxl-lossless) echo lossless ;;
    tiff-none) echo compression=0 ;;
    tiff-deflate) echo compression=6 ;;
  esac
}
vips_options() {
  case $1 in
    baseline|progressive|heic*) echo "[Q=85]" ;;
    webp-lossy) echo "[Q=80]" ;;
    webp-lossless) echo "[lossless,Q=90]" ;;  # our writer's lossless effort
    jxl-lossless) echo "[lossless]" ;;
    avif) echo "[Q=75,effort=3,bitdepth=8]" ;;  # libaom's speed 6, as ours
    tiff-none) echo "[compression=none]" ;;
    tiff-lzw) echo "[compression=lzw,predictor=horizontal]" ;;
    tiff-deflate) echo "[compression=deflate,predictor=horizontal]" ;;
  esac
}
magick_options() {
  case $1 in
    baseline|progressive|heic*) echo -quality 85 ;;
    webp-lossy) echo -quality 80 ;;
    webp-lossless) echo -quality 90 -define webp:lossless=true ;;
    avif) echo -quality 75 -define heic:speed=6 ;;
    tiff-none) echo -compress None ;;
    tiff-lzw) echo -compress LZW -define tiff:predictor=2 ;;
    tiff-deflate) echo -compress Zip -define tiff:predictor=2 ;;
  esac
}
filter_of() {  # source-name filter nearest: the filter's name for the tool, nearest for the GIF
  if [ "$1" = gif ]; then echo "$3"; else echo "$2"; fi
}
command_ours() {
  if [ "$1" = thumbnail ]; then
    echo regina "$top/bench/thumbnail/thumbnail_one.rexx" "$3" "$4" 256 quality=85
  else
    echo regina "$here/width_one.rexx" "$3" "$4" 1600 "$(filter_of "$2" lanczos nearest)" "$(our_options "$2")"
  fi
}
command_vips() {
  if [ "$1" = thumbnail ]; then
    echo vipsthumbnail "$3" -s 256 -o "$4[Q=85]"
  else
    echo vips resize "$3" "$4$(vips_options "$2")" "$scale" --kernel "$(filter_of "$2" lanczos3 nearest)"
  fi
}
command_pillow() {
  pillow_reads "$2" || return 0
  echo /usr/bin/python3 "$work/pillow.py" "$1" "$3" "$4" "$2"
}
command_magick() {
  magick_reads "$2" || return 0
  if [ "$1" = thumbnail ]; then
    echo "$magick/convert" -define jpeg:size=512x512 "$3" -thumbnail 256x256 -quality 85 "$4"
  else
    echo "$magick/convert" "$3" -filter "$(filter_of "$2" Lanczos Point)" -resize 1600x $(magick_options "$2") "$4"
  fi
}
width=$(vipsheader -f width "$cache/baseline.jpg")
scale=$(echo "scale=10; 1600 / $width" | bc)

export LD_LIBRARY_PATH="$build/lib"
# Milliseconds of one run of the command, on the chosen processors.
once() {
  local start=$EPOCHREALTIME
  taskset -c "$processors" "$@" >/dev/null 2>"$work/err" || {
    echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
  echo "($EPOCHREALTIME - $start) * 1000" | bc
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

tools=(ours vips pillow magick)
# job name extension: "ours-ms, ×ratio, ..." of one job on one source.
bench_job() {
  local job=$1 name=$2 ext=$3 tool text="" ourMs ms
  local source=$cache/$name.$ext target
  target=$work/out.$(target_ext "$job" "$name" "$ext")
  declare -A times=() commands=()
  for tool in "${tools[@]}"; do commands[$tool]=$(command_$tool "$job" "$name" "$source" "$work/$tool-$(basename "$target")"); done
  for ((r = 0; r < runs; r++)); do
    for tool in "${tools[@]}"; do
      [ -n "${commands[$tool]}" ] && times[$tool]+=" $(once ${commands[$tool]})"
    done
  done
  [ -n "${KEEP_OURS:-}" ] && mkdir -p "$KEEP_OURS" && cp "$work/ours-$(basename "$target")" "$KEEP_OURS/$job-$name.${target##*.}"
  ourMs=$(median ${times[ours]})
  text=$(printf '%.0f ms' "$ourMs")
  for tool in vips pillow magick; do
    if [ -z "${commands[$tool]}" ]; then text+=", —"; continue; fi
    ms=$(median ${times[$tool]})
    text+=$(printf ', ×%.2f' "$(echo "scale=4; $ms / $ourMs" | bc)")
  done
  echo "$text"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); processors $processors; median of $runs"
echo "| source | thumbnail: ours, vipsthumbnail, Pillow, ImageMagick | 1600 px: ours, vips, Pillow, ImageMagick |"
echo "|---|---|---|"
for entry in "${sources[@]}"; do
  read -r name ext <<<"$entry"
  [ -z "${ROWS:-}" ] || [[ " $ROWS " == *" $name "* ]] || continue
  echo "| $name | $(bench_job thumbnail "$name" "$ext") | $(bench_job width "$name" "$ext") |"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "×: the peer's median time divided by ours (above 1: we are faster); —: the peer cannot read it."
