#!/usr/bin/env bash
# A full disk costs nothing but the answer: "29", the procedure goes on, the existing target keeps
# its content and no temporary file stays. The disk is a small tmpfs, which only root can mount
# (skipped otherwise, and where the machine allows no mounts). Arguments: the sources directory,
# the regina executable. VESMARIN_REXX_ENV may hold variables for the interpreter alone.
set -euo pipefail
sources=$1 regina=$2
here=$(cd "$(dirname "$0")" && pwd)
skip=77
fail() { echo "FAILED: $*"; exit 1; }

[ "$(id -u)" = 0 ] || { echo "skipped: mounting needs root"; exit $skip; }
disk=$(mktemp -d)
trap 'umount "$disk" 2>/dev/null || true; rmdir "$disk"' EXIT
mount -t tmpfs -o size=256k tmpfs "$disk" 2>/dev/null || { echo "skipped: no mounts here"; exit $skip; }

cp "$sources/tiny.bmp" "$disk/target.bmp"
# The 600 x 450 result needs about 800 KB.
got=$(env ${VESMARIN_REXX_ENV:-} "$regina" "$here/resize_one.rexx" "$sources/photo.bmp" \
  "$disk/target.bmp" 600) || fail "the procedure ended on a full disk"
[ "$got" = 29 ] || fail "a write to a full disk answered '$got'"
cmp -s "$sources/tiny.bmp" "$disk/target.bmp" || fail "the target changed after a failed write"
[ "$(ls -A "$disk")" = target.bmp ] || fail "a temporary file was left: $(ls -A "$disk")"
echo "all checks passed"
