#!/usr/bin/env bash
# Regenerates the filter pictures of the reference (docs/kernels/*.png) with the package built in a
# tree: docs/make_kernel_pictures.sh [build-dir [output-dir]], by default build/ and docs/kernels/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=${2:-$here/kernels}
mkdir -p "$out"
LD_LIBRARY_PATH="$build/lib" regina "$here/kernel_pictures.rexx" "$out"
rm -f "$out/test-image.ppm"
