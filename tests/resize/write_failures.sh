#!/usr/bin/env bash
# A write that fails never costs the existing target: a file-size limit that stops the writer
# half-way, and a directory this process can't write. A successful write keeps the target's
# permission bits. Arguments: the sources directory, the regina executable. VESMARIN_REXX_ENV may
# hold variables for the interpreter alone (the sanitizer runtime to preload).
set -euo pipefail
sources=$1 regina=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAILED: $*"; exit 1; }
rexx() { env ${VESMARIN_REXX_ENV:-} "$regina" "$@"; }
resize() { rexx "$here/resize_one.rexx" "$@"; }

cp "$sources/photo.bmp" target.bmp
chmod 640 target.bmp
before=$(md5sum < target.bmp)

# The 600 x 450 result needs about 800 KB; the limit allows 100 KB. SIGXFSZ has the disposition
# that a user's shell leaves it, ending the process: the write must fail without raising it, and
# the procedure must go on.
limited() { (ulimit -f 100; exec env --default-signal=XFSZ "$@"); }
got=$(limited env ${VESMARIN_REXX_ENV:-} "$regina" "$here/resize_one.rexx" "$sources/photo.bmp" target.bmp 600) ||
  fail "the procedure ended under the size limit"
[ "$got" = 29 ] || fail "write past the size limit answered '$got'"
[ "$(md5sum < target.bmp)" = "$before" ] || fail "the target changed after a failed write"
[ -z "$(ls -A | grep -v '^target.bmp$')" ] || fail "a temporary file was left: $(ls -A)"

# The same with the target omitted: the source itself must survive.
got=$(limited env ${VESMARIN_REXX_ENV:-} "$regina" "$here/resize_self.rexx" target.bmp 600) ||
  fail "the procedure ended under the size limit"
[ "$got" = 29 ] || fail "failed write over the source answered '$got'"
[ "$(md5sum < target.bmp)" = "$before" ] || fail "the source was lost after a failed write"

got=$(resize "$sources/photo.bmp" target.bmp 300)
[ "$got" = 0 ] || fail "resize answered '$got'"
[ "$(stat -c %a target.bmp)" = 640 ] || fail "permission bits $(stat -c %a target.bmp), expected 640"

# A directory that can't be written (as root, the resize runs as an unprivileged user).
mkdir locked
cp "$sources/photo.bmp" locked/target.bmp
chmod 755 locked && chmod 644 locked/target.bmp && chmod 555 locked
chmod 755 "$work"
procedure=$here/resize_one.rexx
run_unprivileged() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}
# That user may not be able to read the source and build trees (a clone under /root, mode 700):
# it runs copies of the procedure and the package from a directory of its own.
if [ "$(id -u)" = 0 ]; then
  mkdir unprivileged
  cp "$procedure" "${LD_LIBRARY_PATH%%:*}/libvesmarin.so" unprivileged/
  chown -R 65534:65534 unprivileged
  procedure=$work/unprivileged/resize_one.rexx
  export LD_LIBRARY_PATH=$work/unprivileged
fi
got=$(run_unprivileged env ${VESMARIN_REXX_ENV:-} "$regina" "$procedure" "$work/locked/target.bmp" "$work/locked/target.bmp" 300)
[ "$got" = 29 ] || fail "unwritable directory answered '$got'"
cmp -s "$sources/photo.bmp" locked/target.bmp || fail "the target in the locked directory changed"
echo "all checks passed"
