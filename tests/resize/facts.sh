#!/usr/bin/env bash
# What other tools lose and a resize must keep: a palette image's transparent colour (resized
# without a filter) and the resolution, read back by Pillow. Arguments: the sources directory, the
# regina executable. VESMARIN_REXX_ENV may hold variables for the interpreter alone.
set -euo pipefail
sources=$1 regina=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
resize() {
  local got
  got=$(env ${VESMARIN_REXX_ENV:-} "$regina" "$here/resize_one.rexx" "$@")
  [ "$got" = 0 ] || fail "resize $* answered '$got'"
}

resize "$sources/transparent.gif" "$work/t.png" 32
resize "$sources/transparent.gif" "$work/t.gif" 32
resize "$sources/dpi300.png" "$work/d.jpg" 32
resize "$sources/dpi300.png" "$work/d.tif" 32
resize "$sources/dpi300.png" "$work/d.bmp" 32

/usr/bin/python3 - "$work" <<'PY' || fail "see above"
import sys
from PIL import Image
work = sys.argv[1]
ok = True
for name in ("t.png", "t.gif"):
    im = Image.open(f"{work}/{name}").convert("RGBA")
    # The blue square (transparent in the source) covers (5, 5) .. (15, 15) after halving.
    if im.getpixel((8, 8))[3] != 0 or im.getpixel((0, 0))[3] != 255:
        print(f"FAILED: {name} lost the transparent colour"); ok = False
for name in ("d.jpg", "d.tif", "d.bmp"):
    dpi = Image.open(f"{work}/{name}").info.get("dpi")
    if dpi is None or abs(dpi[0] - 300) > 0.5 or abs(dpi[1] - 300) > 0.5:
        print(f"FAILED: {name} has resolution {dpi}, expected 300 dpi"); ok = False
sys.exit(0 if ok else 1)
PY
echo "all checks passed"
