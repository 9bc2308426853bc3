#!/usr/bin/env bash
# Regenerates the pictures of the reference with the package built in a tree: the filters'
# (docs/kernels/*.png, by kernel_pictures.rexx) and the thumbnail controls' (docs/thumbnails/*.png,
# by thumbnail_pictures.rexx): docs/make_pictures.sh [build-dir], by default build/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
for set in kernel thumbnail; do
  out=$here/${set}s
  mkdir -p "$out"
  LD_LIBRARY_PATH="$build/lib" regina "$here/${set}_pictures.rexx" "$out"
  rm -f "$out"/*.ppm
done
