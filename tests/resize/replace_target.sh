#!/usr/bin/env bash
# A replaced target stays what the user had: a symbolic link keeps pointing where it did and the
# file it names gets the image; another hard link keeps the old image; owner, group, extended
# attributes and ACLs survive; setuid, setgid, sticky bits and file capabilities never reach the
# new file.
# Run as root, every case runs twice: as root on files of another user, and as that unprivileged
# user on files of its own (in a directory of its own, with copies of everything it needs, since
# the build tree may lie where that user cannot read). Arguments: the sources directory, the regina
# executable, the package's library directory. VESMARIN_REXX_ENV may hold variables for the
# interpreter alone (the sanitizer runtime to preload).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
other=65534  # nobody, and nogroup

fail() { echo "FAILED ($(id -un)): $*"; exit 1; }

# The cases, in the current directory, which holds photo.bmp, resize_one.rexx and libvesmarin.so.
# Files are made by this user, and handed to $other when root runs the cases.
run_cases() {
  resize() {
    env LD_LIBRARY_PATH="$PWD" ${VESMARIN_REXX_ENV:-} "$regina" ./resize_one.rexx photo.bmp "$1" 32
  }
  owned() { if [ "$(id -u)" = 0 ]; then chown -h "$other:$other" "$@"; fi; }
  old() { printf 'old image\n' > "$1"; owned "$1"; }
  expect_new() { cmp -s expected.bmp "$1" || fail "$2: $1 did not get the new image"; }
  expect_link() {
    [ -L "$1" ] && [ "$(readlink "$1")" = "$2" ] || fail "the link $1 was replaced"
  }
  answer() {
    local got
    got=$(resize "$1")
    [ "$got" = "$2" ] || fail "$1 answered '$got', not '$2'"
  }

  answer expected.bmp 0

  mkdir real links
  old real/photo.bmp
  ln -s ../real/photo.bmp links/photo.bmp
  ln -s links/photo.bmp chain.bmp
  answer chain.bmp 0
  expect_link chain.bmp links/photo.bmp
  expect_link links/photo.bmp ../real/photo.bmp
  expect_new real/photo.bmp "a chain of links"

  # A link to a missing file creates the file it names, with the permissions of a new file.
  ln -s real/new.bmp dangling.bmp
  answer dangling.bmp 0
  expect_link dangling.bmp real/new.bmp
  expect_new real/new.bmp "a dangling link"
  [ "$(stat -c %a real/new.bmp)" = "$(printf '%o' $((0666 & ~$(umask))))" ] ||
    fail "the file a dangling link named has mode $(stat -c %a real/new.bmp)"

  ln -s loop2.bmp loop1.bmp
  ln -s loop1.bmp loop2.bmp
  answer loop1.bmp 29
  expect_link loop1.bmp loop2.bmp

  old first.bmp
  ln first.bmp second.bmp
  answer first.bmp 0
  expect_new first.bmp "one of two hard links"
  [ "$(cat second.bmp)" = "old image" ] || fail "the other hard link lost the old image"

  # Special bits: root may set all of them on another user's file; a user setgid only for a group
  # of its own, which its file has.
  old special.bmp
  if [ "$(id -u)" = 0 ]; then chmod 7777 special.bmp; else chmod 6775 special.bmp; fi
  local bits owner
  bits=$(stat -c %a special.bmp) owner=$(stat -c %u:%g special.bmp)
  answer special.bmp 0
  expect_new special.bmp "a setuid target"
  [ "$(stat -c %a special.bmp)" = "${bits: -3}" ] ||
    fail "mode $bits became $(stat -c %a special.bmp), expected ${bits: -3}"
  [ "$(stat -c %u:%g special.bmp)" = "$owner" ] ||
    fail "the owner $owner became $(stat -c %u:%g special.bmp)"

  old attributes.bmp
  if setfattr -n user.comment -v "a holiday" attributes.bmp 2>/dev/null; then
    setfacl -m u:4242:rw attributes.bmp
    answer attributes.bmp 0
    expect_new attributes.bmp "a target with extended attributes"
    [ "$(getfattr --only-values -n user.comment attributes.bmp)" = "a holiday" ] ||
      fail "the extended attribute was lost"
    getfacl -n attributes.bmp 2>/dev/null | grep -qx 'user:4242:rw-' || fail "the ACL was lost"
  else
    echo "note: $PWD takes no extended attributes; not checked"
  fi

  if [ "$(id -u)" = 0 ]; then
    old capable.bmp
    setcap cap_net_raw+ep capable.bmp
    answer capable.bmp 0
    [ -z "$(getcap capable.bmp)" ] || fail "a file capability was carried over"
  fi
  [ -z "$(find . -name '.vesmarin-*')" ] || fail "a temporary file was left"
}

# Prepares a directory for the cases: what they need, owned by `owner`.
prepare() {
  local dir=$1 owner=$2
  mkdir "$dir"
  cp "$sources/photo.bmp" "$here/resize_one.rexx" "$libdir/libvesmarin.so" "$dir/"
  chown -R "$owner" "$dir"
}

# The unprivileged run: cases.sh --cases REGINA DIRECTORY
if [ "${1:-}" = --cases ]; then
  regina=$2
  cd "$3"
  run_cases
  exit 0
fi
sources=$1 regina=$2 libdir=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$0" "$work/cases.sh"
if [ "$(id -u)" = 0 ]; then
  prepare "$work/root" 0
  (cd "$work/root" && run_cases)
  prepare "$work/user" "$other:$other"
  setpriv --reuid=$other --regid=$other --clear-groups \
    env VESMARIN_REXX_ENV="${VESMARIN_REXX_ENV:-}" bash "$work/cases.sh" --cases "$regina" "$work/user"
else
  prepare "$work/user" "$(id -u)"
  (cd "$work/user" && run_cases)
fi
echo "all checks passed"
