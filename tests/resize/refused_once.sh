#!/usr/bin/env bash
# Files that other programs read and that the package once refused or misread: gray+alpha Targa,
# a palette TIFF with alpha, the frames of an animated WebP, a JPEG with stray bytes before a
# restart marker, a PNG whose orientation is in ImageMagick's raw profile. Each one is copied into
# a PNG at its own size through the interpreter, and Pillow compares the copy with its own reading
# of the source (turned upright, frame N for index=N). Arguments: the fixtures directory, the
# regina executable. VESMARIN_REXX_ENV may hold variables for the interpreter alone.
set -euo pipefail
fixtures=$1 regina=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
checks=()
copy() {  # source, frame, tolerance
  local target="$work/$(basename "$1").$2.png" got
  got=$(env ${VESMARIN_REXX_ENV:-} "$regina" "$here/resize_one.rexx" "$fixtures/$1" "$target" 0 "index=$2")
  [ "$got" = 0 ] || fail "copy of $1, frame $2, answered '$got'"
  checks+=("$fixtures/$1" "$2" "$3" "$target")
}

for tga in tga-gray-alpha tga-gray-alpha-top-left tga-rle-gray-alpha tga-rle-gray-alpha-top-left; do
  copy $tga.tga 0 0
done
copy tiff-palette-alpha-8.tif 0 0
for frame in 0 1 2 3; do copy webp-animated-composed.webp $frame 2; done
copy jpeg-restart-gap.jpg 0 2
copy png-raw-profile-exif.png 0 0

/usr/bin/python3 - "${checks[@]}" <<'PY' || fail "see above"
import sys
from PIL import Image, ImageOps
args, ok = sys.argv[1:], True
for source, frame, tolerance, copy in zip(args[0::4], args[1::4], args[2::4], args[3::4]):
    im = Image.open(source)
    im.seek(int(frame))
    expected = ImageOps.exif_transpose(im).convert("RGBA")
    got = Image.open(copy).convert("RGBA")
    worst = max((abs(a - b) for a, b in zip(got.tobytes(), expected.tobytes())), default=0)
    if got.size != expected.size or worst > int(tolerance):
        print(f"FAILED: {copy}: {got.size} against {expected.size}, {worst} levels off")
        ok = False
sys.exit(0 if ok else 1)
PY
echo "all checks passed"
