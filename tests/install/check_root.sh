#!/usr/bin/env bash
# Checks what an installation put into a root directory:
#   check_root.sh ROOT PREFIX LIBDIR SOURCE_DIR
# ROOT the staging or scratch root, PREFIX the installation prefix inside it (/usr), LIBDIR where
# the library must be, relative to the prefix. Required: the library, read-only, and nothing else
# outside PREFIX/share/doc/vesmarin; there, every example procedure of the source tree unchanged and
# executable, the sample image, and the reference with every picture it links to.
set -euo pipefail
root=$1 prefix=$2 libdir=$3 src=$4
fail() { echo "FAILED: $*"; exit 1; }

lib=$prefix/$libdir/libvesmarin.so
[ -f "$root$lib" ] || fail "no $lib in $(cd "$root" && find . -type f)"
[ "$(stat -c %a "$root$lib")" = 644 ] || fail "$lib has mode $(stat -c %a "$root$lib")"

doc=$prefix/share/doc/vesmarin
others=$(cd "$root" && find . -type f ! -path ".$doc/*" ! -path ".$lib")
[ -z "$others" ] || fail "installed besides the package: $others"

for example in "$src"/examples/*.rexx; do
  installed=$root$doc/examples/$(basename "$example")
  [ -x "$installed" ] || fail "$installed missing or not executable"
  cmp -s "$example" "$installed" || fail "$installed differs from $example"
done
cmp -s "$src/examples/sample.jpg" "$root$doc/examples/sample.jpg" || fail "no sample image"

reference=$root$doc/reference.md
[ -s "$reference" ] || fail "no reference"
pictures=$(grep -oE '\]\((kernels|thumbnails)/[^)]*\)' "$reference" | sed 's/^](//; s/)$//' | sort -u)
[ -n "$pictures" ] || fail "the reference links no pictures"
for picture in $pictures; do
  [ -f "$root$doc/$picture" ] || fail "the reference links $picture, which is not installed"
done
