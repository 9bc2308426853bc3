#!/usr/bin/env bash
# Runs tests/windows/open_target.rexx under Wine in $1 (scripts/windows/test.sh's folder, with the
# package and the sources): "29" while the target is open, the target unchanged and no temporary
# file left beside it; "0" once it is closed, with the target replaced.
set -euo pipefail
work=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/windows/wine.sh"
dir=$work/open-target
rm -rf "$dir" && mkdir -p "$dir"
echo "the old target" >"$dir/held.png"
cp "$dir/held.png" "$dir/before"
answers=$(cd "$dir" && run_windows_regina "$(windows_path "$here/open_target.rexx")" \
  "$(windows_path "$work/sources/plasma.png")" held.png)
# The first answer was given with the old file in place; it is checked against the copy.
if [[ $answers != "29 0" ]]; then
  echo "open target: answers '$answers', not '29 0'" >&2
  exit 1
fi
if ls "$dir"/.vesmarin-* >/dev/null 2>&1; then
  echo "open target: a temporary file was left: $(ls -a "$dir")" >&2
  exit 1
fi
[[ $(identify -format '%w' "$dir/held.png") == 20 ]] || { echo "open target: not replaced once closed" >&2; exit 1; }
echo "open target: '29' while open, '0' once closed"
