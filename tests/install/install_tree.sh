#!/usr/bin/env bash
# `cmake --install` of the build tree into staging roots (DESTDIR) with two prefixes: /usr puts the
# library into Debian's multiarch directory, any other prefix into its lib/. Then the installed
# package and example are used from the /opt root.
#   install_tree.sh BUILD_DIR SOURCE_DIR REGINA VERSION
# VESMARIN_REXX_ENV may hold variables for the interpreter alone (the sanitizer runtime to preload).
set -euo pipefail
build=$1 src=$2 regina=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
multiarch=$(gcc -print-multiarch)

DESTDIR=$work/usr-root cmake --install "$build" --prefix /usr >/dev/null
"$here/check_root.sh" "$work/usr-root" /usr "lib/$multiarch" "$src"

DESTDIR=$work/opt-root cmake --install "$build" --prefix /opt/vesmarin >/dev/null
"$here/check_root.sh" "$work/opt-root" /opt/vesmarin lib "$src"

cd "$work"
libdir=$work/opt-root/opt/vesmarin/lib
doc=$work/opt-root/opt/vesmarin/share/doc/vesmarin
env ${VESMARIN_REXX_ENV:-} LD_LIBRARY_PATH="$libdir" "$regina" "$here/use_installed.rexx" "$libdir" "$doc" \
  "$version" \
  || fail "the installed package"
# The installed example, run as a command.
env ${VESMARIN_REXX_ENV:-} LD_LIBRARY_PATH="$libdir" "$doc/examples/resize.rexx" "$doc/examples/sample.jpg" \
  small.png 64 >/dev/null || fail "the installed resize.rexx"
