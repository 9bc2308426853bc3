#!/usr/bin/env bash
# Makes the large sources of bench/large/run.sh once into a cache folder outside the repository
# (default /var/tmp/vesmarin-bench, or $VESMARIN_BENCH_CACHE): a 5000 x 4000 tile of Debian's
# mate-backgrounds elephants photo replicated to 30000 x 20000 (600 Mpel) as PNG, striped and
# tiled LZW TIFF and baseline JPEG, and to 50000 x 40000 (2 Gpel) as tiled LZW BigTIFF and PNG.
# Files already there are kept. About 15 GB of disk (the BigTIFF alone takes 4 to 5 GB).
set -euo pipefail
cache=${VESMARIN_BENCH_CACHE:-/var/tmp/vesmarin-bench}
photo=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
[ -r "$photo" ] || { echo "needs $photo (Debian package mate-backgrounds)"; exit 1; }
mkdir -p "$cache" && cd "$cache"

make() {  # make FILE COMMAND...: runs the command into a temporary name, then renames it
  local file=$1; shift
  [ -s "$file" ] && return 0
  echo "making $cache/$file" >&2
  local part="part-$file"
  "$@" "$part"
  mv "$part" "$file"
}
tile() { vips resize "$photo" "$1.v" 1.2611 && vips crop "$1.v" "$1" 0 0 5000 4000 && rm "$1.v"; }
make tile.v tile
make 600.jpg sh -c 'vips replicate tile.v "$0[Q=90,strip]" 6 5'
make 600.png sh -c 'vips replicate tile.v "$0[compression=6,strip]" 6 5'
make 600-striped.tif sh -c 'vips replicate tile.v "$0[compression=lzw,strip]" 6 5'
make 600-tiled.tif sh -c 'vips replicate tile.v "$0[compression=lzw,tile,tile-width=256,tile-height=256,strip]" 6 5'
make 2g-tiled.tif sh -c 'vips replicate tile.v "$0[compression=lzw,tile,tile-width=256,tile-height=256,bigtiff,strip]" 10 10'
make 2g.png sh -c 'vips replicate tile.v "$0[compression=6,strip]" 10 10'
ls -l "$cache"
