#!/usr/bin/env bash
# Windows beside Linux: builds vesmarin.dll, its zip and its installer (scripts/windows/build.sh and
# package.sh; the codecs' prefix and Regina for Windows are built first when they are missing, a
# few minutes, and kept in /var/cache/vesmarin/win64), unpacks the package as a user would, and
# runs under Wine through Regina for Windows:
#   - the package's exports: exactly the five functions;
#   - tiloVersion, which names Windows;
#   - the resize sets (tests/arm64/resize_set.rexx: every filter over every depth;
#     tests/windows/formats_set.rexx: every format, the request words, the failing calls), the
#     same calls made here with the Linux build, compared byte for byte, answers and files;
#   - a target that another program holds open: the answer of a failed write, the file intact;
#   - names in the active code page, reaching the files of their characters;
#   - the installer: Regina for Windows alone finds the package it put on PATH; the uninstaller
#     takes it away again;
#   - captures of the desktop and of windows on an X server (Xvfb) with Wine's windows on it,
#     compared pel for pel with what xwd reads of the same windows (tests/windows/capture.sh).
#
#   scripts/windows/test.sh [Linux build tree, default build/] [Windows build tree, default build-win64/]
#
# Needs root for the packages and the kept prefix (scripts/install-deps.sh windows).
set -euo pipefail
shopt -s inherit_errexit
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
linux_tree=$(realpath "${1:-$repo/build}")
win_tree=$(realpath -m "${2:-$repo/build-win64}")
root=${VESMARIN_WIN64_ROOT:-/var/cache/vesmarin/win64}

[[ $(id -u) -eq 0 ]] || { echo "windows/test.sh: run as root (packages, the prefix in $root)" >&2; exit 1; }
[[ -f $linux_tree/lib/libvesmarin.so ]] || { echo "windows/test.sh: no Linux build in $linux_tree" >&2; exit 1; }
"$repo/scripts/install-deps.sh" tests windows

echo "== building vesmarin.dll and its package"
mkdir -p "$win_tree"
"$repo/scripts/windows/build.sh" "$win_tree" >"$win_tree/build.log" 2>&1 ||
  { tail -n 40 "$win_tree/build.log"; exit 1; }
"$repo/scripts/windows/package.sh" "$win_tree"

work=$win_tree/test
rm -rf "$work" && mkdir -p "$work"
# The package unpacked beside Regina for Windows, as on a Windows machine: one folder on PATH.
(cd "$work" && unzip -q "$win_tree"/vesmarin-*-win64.zip && mv vesmarin-*-win64 package)
cp "$root"/regina/regina.exe "$root"/regina/regina.dll "$work/package/"
source "$repo/scripts/windows/wine.sh"

failed=false
fail() { echo "FAILED: $*" >&2; failed=true; }

echo "== the exports of vesmarin.dll"
exports=$(x86_64-w64-mingw32-objdump -p "$work/package/vesmarin.dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\]/ && !/Table/ { print $NF }' | sort | tr '\n' ' ')
[[ $exports == "tiloCapture tiloDropFuncs tiloLoadFuncs tiloReSize tiloVersion " ]] ||
  fail "vesmarin.dll exports: $exports"

echo "== tiloVersion under Wine"
cat >"$work/version.rexx" <<'EOF'
if RxFuncAdd('tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs') > 10 then do
  say 'the vesmarin package cannot be loaded'
  exit 3
end
call tiloLoadFuncs
say tiloVersion()
EOF
version=$(cd "$work" && run_windows_regina version.rexx) || true
[[ $version == "Vesmarin: version "*" (Windows), GBM: version "* ]] || fail "tiloVersion under Wine: '$version'"
echo "$version"

echo "== the resize sets: Linux here, Windows under Wine"
sources=$work/sources
"$repo/tests/resize/make_sources.sh" "$sources" >/dev/null
"$repo/tests/windows/make_sources.sh" "$sources" "$repo/examples/sample.jpg"
# Every format the Windows build writes, as Linux's.
writes='bmp png jpg tif gif webp avif jxl tga ppm pgm pbm'
mkdir -p "$work/linux" "$work/windows"
(cd "$work/linux" &&
  LD_LIBRARY_PATH=$linux_tree/lib regina "$repo/tests/arm64/resize_set.rexx" "$sources" >scalers.txt &&
  LD_LIBRARY_PATH=$linux_tree/lib regina "$repo/tests/windows/formats_set.rexx" "$sources" "$writes" >formats.txt) || fail "the resize sets on Linux"
(cd "$work/windows" &&
  run_windows_regina "$(windows_path "$repo/tests/arm64/resize_set.rexx")" "$(windows_path "$sources")" >scalers.txt &&
  run_windows_regina "$(windows_path "$repo/tests/windows/formats_set.rexx")" "$(windows_path "$sources")" "$writes" >formats.txt) ||
  fail "the resize sets under Wine"
if ! diff -r "$work/linux" "$work/windows"; then
  fail "the Windows resizes differ from the Linux ones"
else
  echo "== Windows: $(($(ls "$work/windows" | wc -l) - 2)) files and $(cat "$work/windows"/*.txt | wc -l) answers identical to Linux"
fi

echo "== a target open in another program, names in the active code page"
"$repo/tests/windows/files.sh" "$work" || fail "the file behaviours"

echo "== the installer"
"$repo/tests/windows/installer.sh" "$work" "$win_tree"/vesmarin-*-win64-setup.exe || fail "the installer"

echo "== captures under Wine on Xvfb against xwd"
"$repo/tests/windows/capture.sh" "$work" || fail "the captures"

if $failed; then exit 1; fi
echo "== Windows: every comparison passed"
