#!/usr/bin/env bash
# The package without the libraries it opens on first use: in a mount namespace of its own, each of
# their files is covered by /dev/null, so that dlopen fails as on a machine that lacks them. The
# interpreter still loads the package; HEIF, AVIF, JPEG XL and TIFF are not supported ("11" for a source,
# "29" for a target); a filtered resize, on the plain passes, gives the bits it gives with libhwy.
# Needs root for the namespace; skipped (77) otherwise.
#   missing_libraries.sh REGINA PROCEDURE SOURCE_TREE LIBRARY_FILE...
set -euo pipefail
regina=$1 procedure=$2 tree=$3
shift 3
[ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null || { echo "needs root and unshare: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
env ${VESMARIN_REXX_ENV:-} "$regina" "$procedure" with "$tree"
covers=$(printf 'mount --bind /dev/null %q && ' "$@")
unshare -m sh -c "$covers env ${VESMARIN_REXX_ENV:-} '$regina' '$procedure' without '$tree'"
cmp with.png without.png
