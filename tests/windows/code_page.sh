#!/usr/bin/env bash
# Names in the active code page under Wine (tests/windows/code_page.rexx): the Windows-1252 bytes
# of "café" reach the file that Linux names in UTF-8, for the source and for the target. $1 is
# scripts/windows/test.sh's folder, with the package and the sources.
set -euo pipefail
work=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/windows/wine.sh"
dir=$work/code-page
rm -rf "$dir" && mkdir -p "$dir"
cp "$work/sources/rgba32.png" "$dir/café.png"
# Wine takes its code page from the locale: Windows-1252 for C.
answers=$(cd "$dir" && LC_ALL=C.UTF-8 run_windows_regina "$(windows_path "$here/code_page.rexx")")
if [[ $answers != "64 48 32 / 0 / 20 15 32" || ! -f $dir/café-small.bmp ]]; then
  echo "code page: answers '$answers'; files: $(ls "$dir")" >&2
  exit 1
fi
echo "code page: names in Windows-1252 read and write the files of their characters"
