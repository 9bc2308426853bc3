#!/usr/bin/env bash
# Makes the Windows package from a Windows build tree (scripts/windows/build.sh):
#
#   scripts/windows/package.sh [BUILD_TREE, default build-win64]
#
# BUILD_TREE/vesmarin-VERSION-win64.zip holds one folder, vesmarin-VERSION-win64/, with
# vesmarin.dll, every DLL it needs (the codecs it links and those it opens on first use, with
# the DLLs behind them, and the compiler's runtime DLLs they use), the reference with its
# pictures and the examples. Windows DLLs of the system (KERNEL32.dll and the like) are not
# packed. BUILD_TREE/vesmarin-VERSION-win64-setup.exe installs the same folder.
set -euo pipefail
shopt -s inherit_errexit
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tree=$(realpath "${1:-$repo/build-win64}")
prefix=${VESMARIN_WIN64_PREFIX:-${VESMARIN_WIN64_ROOT:-/var/cache/vesmarin/win64}/prefix}
host=x86_64-w64-mingw32
version=$(sed -n 's/^project(vesmarin VERSION \([^ ]*\) .*/\1/p' "$repo/CMakeLists.txt")
name=vesmarin-$version-win64
dll=$tree/bin/vesmarin.dll
[[ -f $dll ]] || { echo "package.sh: no $dll (scripts/windows/build.sh first)" >&2; exit 1; }

# Where a DLL that is no system one comes from: the prefix, or the compiler's runtime.
runtime_dirs=("$prefix/bin" "$(dirname "$($host-g++-posix -print-file-name=libstdc++-6.dll)")"
  "$(dirname "$($host-g++-posix -print-file-name=libwinpthread-1.dll)")")
find_dll() {
  local d
  for d in "${runtime_dirs[@]}"; do
    if [[ -f $d/$1 ]]; then
      echo "$d/$1"
      return
    fi
  done
}

# The DLLs that vesmarin.dll opens on first use are named in the build (cmake/LoadedOnUse.cmake).
on_use=$(sed -n 's/^VESMARIN_LOADED_ON_USE_DLLS:INTERNAL=//p' "$tree/CMakeCache.txt" | tr ';' ' ')

stage=$tree/package/$name
rm -rf "$tree/package" && mkdir -p "$stage"
cp "$dll" "$stage/"
pending=(vesmarin.dll $on_use)
declare -A packed=([vesmarin.dll]=1)
while ((${#pending[@]})); do
  current=${pending[0]}
  pending=("${pending[@]:1}")
  if [[ $current != vesmarin.dll ]]; then
    file=$(find_dll "$current")
    [[ -n $file ]] || continue  # a system DLL
    cp "$file" "$stage/"
  fi
  for needed in $($host-objdump -p "$stage/$current" | sed -n 's/^\tDLL Name: //p'); do
    [[ -n ${packed[$needed]:-} ]] && continue
    packed[$needed]=1
    pending+=("$needed")
  done
done
# Without debugging information, which the build tree keeps.
$host-strip --strip-debug "$stage"/*.dll
for on_use_dll in $on_use; do
  [[ -f $stage/$on_use_dll ]] || { echo "package.sh: $on_use_dll is not in $prefix/bin" >&2; exit 1; }
done

mkdir -p "$stage/doc" "$stage/examples"
cp "$repo/docs/reference.md" "$stage/doc/"
cp -r "$repo/docs/kernels" "$repo/docs/thumbnails" "$stage/doc/"
cp "$repo"/examples/*.rexx "$repo"/examples/*.jpg "$stage/examples/"
cp "$repo/README.md" "$stage/doc/"
(cd "$tree/package" && rm -f "../$name.zip" && zip -q -r -9 "../$name.zip" "$name")
echo "$tree/$name.zip: $(ls "$stage" | grep -c '\.dll$') DLLs, $(du -sh "$tree/$name.zip" | cut -f1)"
# The same folder as an installer, which puts it on PATH (scripts/windows/vesmarin.nsi).
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$tree/$name-setup.exe" \
  "$repo/scripts/windows/vesmarin.nsi" >"$tree/package/makensis.log" ||
  { cat "$tree/package/makensis.log"; exit 1; }
echo "$tree/$name-setup.exe: $(du -sh "$tree/$name-setup.exe" | cut -f1)"
