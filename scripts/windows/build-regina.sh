#!/usr/bin/env bash
# Cross-builds Regina REXX for 64-bit Windows from Debian's source package (regina-rexx), for the
# Windows tests under Wine and for the package's build (its rexxsaa.h and import library):
#
#   scripts/windows/build-regina.sh        (as root; scripts/windows/build-prefix.sh first, for the deb-src entry)
#
# Into ROOT/regina (VESMARIN_WIN64_ROOT, default /var/cache/vesmarin/win64): regina.exe,
# regina.dll, its import library libregina.dll.a and rexxsaa.h; ROOT/stamps/regina holds the
# source version built, and the same version is not built again.
#
# The objects and the link follow the source's makefile.win32.mingw (the interpreter as a DLL with
# the exports of regina_w32_mingw_dll.def, regina.exe a small program over it), with the 64-bit thread
# support file, without the version resources (the makefile makes them with a Regina for Windows)
# and without the generic call interface, whose header the makefile takes from a Visual C++ build.
set -euo pipefail
shopt -s inherit_errexit

root=${VESMARIN_WIN64_ROOT:-/var/cache/vesmarin/win64}
out=$root/regina
host=x86_64-w64-mingw32
cc=$host-gcc-posix

version=$(apt-cache showsrc regina-rexx | awk '$1 == "Package:" { p = $2 } $1 == "Version:" && p == "regina-rexx" { print $2 }' | sort -V | tail -1)
if [[ -z $version ]]; then
  echo "build-regina: no source package regina-rexx in the archive (scripts/windows/build-prefix.sh adds the deb-src entry)" >&2
  exit 1
fi
if [[ $(cat "$root/stamps/regina" 2>/dev/null) == "$version" && -f $out/regina.exe ]]; then
  echo "build-regina: regina $version: kept" >&2
  exit 0
fi

work=$root/src/regina-rexx_$version
if [[ ! -f $work/.unpacked ]]; then
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get -o APT::Sandbox::User=root source -q "regina-rexx=$version" >/dev/null)
  touch "$work/.unpacked"
fi
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)
started=$SECONDS
echo "build-regina: regina $version: building" >&2

# The objects of the interpreter's DLL (TSFILES of the makefile, without GCI), each compiled with
# the DLL's definitions.
dll_sources=(funcs builtin error variable extstack rexxbif interprt debug dbgfuncs memory parsing
  files misc unxfuncs arxfuncs cmsfuncs os2funcs shell rexxext stack tracing interp cmath convert
  strings library strmath signals macros envir expr instore yaccsrc lexsrc wrappers options os_win
  os_other rexx client rexxsaa mt_win64)
# shellcheck disable=SC1090
source <(sed -n 's/^\(VER_[A-Z]*\)=\(.*\)$/\1=\2/p' "$src/regina.ver")
defines=(-DNDEBUG -funsigned-char -mthreads "-DREGINA_VERSION_DATE=\"$VER_DATE\""
  "-DREGINA_VERSION_MAJOR=\"$VER_MAJOR\"" "-DREGINA_VERSION_MINOR=\"$VER_MINOR\""
  "-DREGINA_VERSION_SUPP=\"$VER_SUPP\"")
build=$work/build
rm -rf "$build" && mkdir -p "$build" "$out"
cd "$build"
# What single files need besides: the makefile's own definitions, and two declarations that the
# Windows headers of MinGW-w64 do not give as Visual C++'s do (min from <stdlib.h>,
# _get_osfhandle from <io.h>, which undeclared would return a handle cut to 32 bits).
extra_for() {
  case $1 in
    rexx) echo -DRXLIB ;;
    yaccsrc) echo -DYYMAXDEPTH=10000 ;;
    interprt) echo '-Dmin(a,b)=((a)<(b)?(a):(b))' ;;
    os_win) printf '%s\n' -include io.h ;;
  esac
}
for name in "${dll_sources[@]}"; do
  mapfile -t extra < <(extra_for "$name")
  "$cc" -c -O2 -w "${defines[@]}" -DDYNAMIC -D__REGINA_DLL "${extra[@]}" -I"$src" \
    -o "$name.ts.o" "$src/$name.c" &
  while (($(jobs -r | wc -l) >= $(nproc))); do wait -n; done
done
wait
"$cc" -c -O2 -w "${defines[@]}" -I"$src" -o regina.o "$src/regina.c"
# The names of the MinGW export list, in a .def file of the form GNU ld reads (one EXPORTS
# section), without the 32-bit stdcall decorations (@N) that 64-bit names lack.
{
  echo 'LIBRARY regina.dll'
  echo 'EXPORTS'
  sed -n 's/^EXPORTS *\([A-Za-z_0-9]*\).*/  \1/p' "$src/regina_w32_mingw_dll.def"
} >regina.def
"$cc" -shared -mthreads -o regina.dll ./*.ts.o regina.def \
  -Wl,--out-implib,libregina.dll.a -lwsock32
"$cc" -mconsole -mthreads -o regina.exe regina.o libregina.dll.a -lwsock32
cp regina.exe regina.dll libregina.dll.a "$src/rexxsaa.h" "$out/"
mkdir -p "$root/stamps"
echo "$version" >"$root/stamps/regina"
echo "build-regina: regina $version: built in $((SECONDS - started)) s" >&2
