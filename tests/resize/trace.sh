#!/usr/bin/env bash
# VESMARIN_TRACE=1 makes every failing call write the function, the file and the answer to standard
# error, then the reasons as the layer that failed knew them (the codec library's own message); any
# other value, or none, writes nothing. A successful call and the information answer write nothing
# either way. The capture has no desktop to reach. Names holding a line feed, escape sequences and
# a byte that is not UTF-8 are written escaped, on their own lines.
# Arguments: the regina executable. VESMARIN_REXX_ENV may hold variables for the interpreter alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
/usr/bin/convert -size 64x48 gradient:red-blue -depth 8 "PNG24:$dir/whole.png"
/usr/bin/convert -size 64x48 gradient:red-blue -quality 90 "$dir/whole.jpg"
head -c 400 "$dir/whole.jpg" >"$dir/cut.jpg"
head -c "$(($(stat -c %s "$dir/whole.png") / 2))" "$dir/whole.png" >"$dir/cut.png"

answers=$'2\n30\n30\n11\n0\n64 48 24\nDESKTOP not found.\n2\n11'
status=0
for value in unset 0 yes ''; do
  if [ "$value" = unset ]; then
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u VESMARIN_TRACE ${VESMARIN_REXX_ENV:-} "$1" \
      "$here/trace.rexx" "$dir" 2>"$dir/err")
  else
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY VESMARIN_TRACE="$value" ${VESMARIN_REXX_ENV:-} "$1" \
      "$here/trace.rexx" "$dir" 2>"$dir/err")
  fi
  [ "$out" = "$answers" ] || { echo "FAILED ($value): answered '$out'"; status=1; }
  [ ! -s "$dir/err" ] || { echo "FAILED: VESMARIN_TRACE $value wrote:"; cat "$dir/err"; status=1; }
done

out=$(env -u DISPLAY -u WAYLAND_DISPLAY VESMARIN_TRACE=1 ${VESMARIN_REXX_ENV:-} "$1" \
  "$here/trace.rexx" "$dir" 2>"$dir/err")
[ "$out" = "$answers" ] || { echo "FAILED (1): answered '$out'"; status=1; }
expect() {  # expect LINE: a whole line of standard error
  grep -qxF -- "$1" "$dir/err" || { echo "FAILED: no line '$1'"; status=1; }
}
expect "vesmarin: tiloReSize: $dir/missing.png: answer 2"
expect "vesmarin: tiloReSize: $dir/cut.jpg: answer 30"
expect "vesmarin:   JPEG: Premature end of JPEG file"
expect "vesmarin: tiloReSize: $dir/cut.png: answer 30"
expect "vesmarin: tiloReSize: $dir/whole.png: answer 11"
expect "vesmarin:   $dir/out.xyz: no image format has this extension"
expect "vesmarin: tiloCapture: $dir/screen.png: answer DESKTOP not found."
expect "vesmarin:   X11: DISPLAY is not set"
expect "vesmarin: tiloReSize: $dir/missing"'\x1b[2J\nvesmarin: tiloReSize: forged.png: answer 0\n.png: answer 2'
expect "vesmarin:   $dir/out"'\x1b]0;title\x07\xff.xyz: no image format has this extension'
! grep -qxF "vesmarin: tiloReSize: forged.png: answer 0" "$dir/err" || { echo "FAILED: a forged line"; status=1; }
# Nothing but printable ASCII and line ends: the names' own bytes are all escaped.
unprintable=$(LC_ALL=C tr -d '\n\040-\176' <"$dir/err" | wc -c)
[ "$unprintable" = 0 ] || { echo "FAILED: $unprintable unprintable bytes written"; status=1; }
# Exactly the six failing resizes and the capture: the success and the information answer write
# nothing.
[ "$(grep -c '^vesmarin: tilo' "$dir/err")" = 7 ] || { echo "FAILED: not seven calls traced"; status=1; }
[ "$status" = 0 ] || { echo "standard error held:"; cat "$dir/err"; exit 1; }
echo "all checks passed"
