#!/usr/bin/env bash
# The Debian package of the build tree: cpack makes vesmarin_VERSION_ARCH.deb from the tree as it is
# built (nothing is compiled again); its fields, its dependencies and its contents are checked; it is
# unpacked into a scratch root and a REXX procedure loads the package from there and resizes an
# image. With VESMARIN_INSTALL_TEST=system, run as root, it is installed on the machine with apt-get
# instead and used without LD_LIBRARY_PATH, then purged again unless it was installed before.
#   install_deb.sh BUILD_DIR SOURCE_DIR REGINA VERSION
# VESMARIN_REXX_ENV may hold variables for the interpreter alone (the sanitizer runtime to preload).
set -euo pipefail
build=$1 src=$2 regina=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
multiarch=$(gcc -print-multiarch)

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/cpack/vesmarin_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work/cpack")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vesmarin ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
depends=$(field Depends)
# Every library the binary needs or opens on first use (VESMARIN_LOADED_ON_USE, the sonames), by
# the package that provides it on this machine, and the interpreter, which the binary does not name.
dependsOn() { [[ ", $depends," == *", $1 "* || ", $depends," == *", $1,"* ]]; }
dependsOn regina-rexx || fail "no dependency on regina-rexx: $depends"
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
lib=$work/root/usr/lib/$multiarch/libvesmarin.so
cache=$(ldconfig -p)
# The package that owns a library file, under whichever of its names (/lib or /usr/lib, as merged
# /usr makes them one) dpkg knows it.
providerOf() {
  local real
  real=$(readlink -f "$1")
  for candidate in "$1" "$real" "${real#/usr}"; do
    dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return
  done
  return 1
}
[ -n "${VESMARIN_LOADED_ON_USE:-}" ] || fail "no libraries opened on first use named"
for needed in $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p') $VESMARIN_LOADED_ON_USE; do
  path=$(awk -v n="$needed" '$1 == n && /x86-64/ {print $NF; exit}' <<<"$cache")
  [ -n "$path" ] || fail "the loader does not know $needed"
  provider=$(providerOf "$path") || fail "no package provides $needed ($path)"
  dependsOn "$provider" || fail "$needed comes from $provider, which is not in: $depends"
done

"$here/check_root.sh" "$work/root" /usr "lib/$multiarch" "$src"

cd "$work"
if [[ ${VESMARIN_INSTALL_TEST:-} == system ]]; then
  [ "$(id -u)" = 0 ] || fail "VESMARIN_INSTALL_TEST=system needs root"
  installed_before=$(dpkg-query -W -f='${Status}' vesmarin 2>/dev/null || true)
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install"; }
  status=0
  env -u LD_LIBRARY_PATH ${VESMARIN_REXX_ENV:-} "$regina" "$here/use_installed.rexx" \
    "/usr/lib/$multiarch" /usr/share/doc/vesmarin "$version" || status=$?
  if [[ $installed_before != "install ok installed" ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vesmarin >/dev/null 2>&1
  fi
  [ "$status" = 0 ] || fail "the package installed with apt-get"
else
  env ${VESMARIN_REXX_ENV:-} LD_LIBRARY_PATH="$work/root/usr/lib/$multiarch" "$regina" \
    "$here/use_installed.rexx" "$work/root/usr/lib/$multiarch" "$work/root/usr/share/doc/vesmarin" \
    "$version" || fail "the package unpacked into a scratch root"
fi
