#!/usr/bin/env bash
# The pictures of the reference (docs/kernels/*.png, docs/thumbnails/*.png) still show what the
# package makes: a set is made again with its procedure, docs/<set>_pictures.rexx, and compared with
# the pictures in docs/<set>s/. Rounding may differ by a few levels; a pel further off means the
# package changed and the pictures need docs/make_pictures.sh again.
#   pictures.sh SOURCE_DIR LIBRARY_DIR REGINA SET      (SET: kernel or thumbnail)
# VESMARIN_REXX_ENV may hold variables for the interpreter alone (the sanitizer runtime to preload).
set -euo pipefail
src=$1 libdir=$2 regina=$3 set=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
env ${VESMARIN_REXX_ENV:-} LD_LIBRARY_PATH="$libdir" "$regina" "$src/docs/${set}_pictures.rexx" "$work"
status=0
for made in "$work"/*.png; do
  name=${set}s/$(basename "$made")
  kept=$src/docs/$name
  if [ ! -f "$kept" ]; then
    echo "FAILED: docs/$name is missing"
    status=1
    continue
  fi
  differing=$(/usr/bin/compare -metric AE -fuzz 2% "$made" "$kept" null: 2>&1 || true)
  if [ "$differing" != 0 ]; then
    echo "FAILED: docs/$name: $differing pels differ from what the package makes now"
    status=1
  fi
done
[ "$(ls "$work"/*.png | wc -l)" = "$(ls "$src/docs/${set}s"/*.png | wc -l)" ] ||
  { echo "FAILED: docs/${set}s holds pictures the procedure does not make"; status=1; }
exit "$status"
