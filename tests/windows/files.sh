#!/usr/bin/env bash
# The file behaviours of Windows under Wine, in $1 (scripts/windows/test.sh's folder, with the
# package and the sources):
#   - a target held open (tests/windows/open_target.rexx): "29" while open, the target's content
#     unchanged, no temporary file left beside it and the reason written under VESMARIN_TRACE=1;
#     "0" once it is closed, with the target replaced;
#   - names in the active code page (tests/windows/code_page.rexx): the Windows-1252 bytes of
#     "café" reach the file that Linux names in UTF-8, for the source and for the target.
set -euo pipefail
work=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/windows/wine.sh"
failed=false

dir=$work/open-target
rm -rf "$dir" && mkdir -p "$dir"
echo "the old target" >"$dir/held.png"
answers=$(cd "$dir" && VESMARIN_TRACE=1 run_windows_regina "$(windows_path "$here/open_target.rexx")" \
  "$(windows_path "$work/sources/plasma.png")" held.png 2>"$dir/stderr")
tr -d '\r' <"$dir/stderr" >"$dir/trace"
if [[ $answers != "29 0 the old target" ]]; then
  echo "open target: answers '$answers', not '29 0 the old target'" >&2
  failed=true
elif ls "$dir"/.vesmarin-* >/dev/null 2>&1; then
  echo "open target: a temporary file was left: $(ls -a "$dir")" >&2
  failed=true
elif [[ $(identify -format '%w' "$dir/held.png") != 20 ]]; then
  echo "open target: not replaced once closed" >&2
  failed=true
elif ! grep -q '^vesmarin: tiloReSize: .*: answer 29$' "$dir/trace" ||
  ! grep -q '^vesmarin:   .*held.png: ' "$dir/trace"; then
  echo "open target: VESMARIN_TRACE=1 wrote: $(cat "$dir/trace")" >&2
  failed=true
else
  echo "open target: '29' while open, '0' once closed"
fi

dir=$work/code-page
rm -rf "$dir" && mkdir -p "$dir"
cp "$work/sources/rgba32.png" "$dir/café.png"
# Wine takes its code page from the locale: Windows-1252 for C.
answers=$(cd "$dir" && LC_ALL=C.UTF-8 run_windows_regina "$(windows_path "$here/code_page.rexx")")
if [[ $answers != "64 48 32 / 0 / 20 15 32" || ! -f $dir/café-small.bmp ]]; then
  echo "code page: answers '$answers'; files: $(ls "$dir")" >&2
  failed=true
else
  echo "code page: names in Windows-1252 read and write the files of their characters"
fi
! $failed
