#!/usr/bin/env bash
# Without arguments tiloReSize answers "22" and writes exactly its two usage lines to standard error.
# Arguments: the regina executable. VESMARIN_REXX_ENV may hold variables for the interpreter alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
err=$(mktemp)
trap 'rm -f "$err"' EXIT
out=$(env ${VESMARIN_REXX_ENV:-} "$1" "$here/usage.rexx" 2>"$err")
[ "$out" = 22 ] || { echo "FAILED: answered '$out'"; exit 1; }
expected="Syntax:  rc = tiloReSize( srcfName, tgtfName, w, h, opt, opt_in, opt_out )
Example: rc = tiloReSize( 'C:OS2BITMAPGMARBLE.BMP',, 120 )"
[ "$(cat "$err")" = "$expected" ] || { echo "FAILED: standard error held:"; cat "$err"; exit 1; }
[ "$(tail -c 1 "$err" | od -An -c | tr -d ' ')" = '\n' ] || { echo "FAILED: no final line feed"; exit 1; }
echo "all checks passed"
