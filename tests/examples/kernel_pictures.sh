#!/usr/bin/env bash
# The filter pictures of the reference (docs/kernels/*.png) still show what the package makes: they
# are made again with docs/kernel_pictures.rexx and compared with the ones in the tree. Rounding may
# differ by a few levels; a pel further off means a kernel changed and the pictures need
# docs/make_kernel_pictures.sh again.
#   kernel_pictures.sh SOURCE_DIR LIBRARY_DIR REGINA
# VESMARIN_REXX_ENV may hold variables for the interpreter alone (the sanitizer runtime to preload).
set -euo pipefail
src=$1 libdir=$2 regina=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
env ${VESMARIN_REXX_ENV:-} LD_LIBRARY_PATH="$libdir" "$regina" "$src/docs/kernel_pictures.rexx" "$work"
status=0
for made in "$work"/*.png; do
  name=$(basename "$made")
  kept=$src/docs/kernels/$name
  if [ ! -f "$kept" ]; then
    echo "FAILED: docs/kernels/$name is missing"
    status=1
    continue
  fi
  differing=$(/usr/bin/compare -metric AE -fuzz 2% "$made" "$kept" null: 2>&1 || true)
  if [ "$differing" != 0 ]; then
    echo "FAILED: docs/kernels/$name: $differing pels differ from what the package makes now"
    status=1
  fi
done
[ "$(ls "$work"/*.png | wc -l)" = "$(ls "$src"/docs/kernels/*.png | wc -l)" ] ||
  { echo "FAILED: docs/kernels holds pictures the procedure does not make"; status=1; }
exit "$status"
