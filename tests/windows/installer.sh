#!/usr/bin/env bash
# The installer under Wine: installs silently, then Regina for Windows from a folder of its own,
# with nothing set up, loads the package through the PATH that the installer extended; the
# uninstaller removes the package and its PATH entry. $1 is scripts/windows/test.sh's folder (for
# Wine's prefix and Regina), $2 the installer.
set -euo pipefail
work=$1
installer=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/windows/wine.sh"
dir=$work/installer
rm -rf "$dir" && mkdir -p "$dir/regina"
cp "$work/package/regina.exe" "$work/package/regina.dll" "$work/version.rexx" "$dir/regina/"
installed=$WINEPREFIX/drive_c/Program\ Files/vesmarin
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
path_entry() { "$wine64" reg query "$environment" /v Path 2>/dev/null | tr -d '\r' | grep -ci 'Program Files\\vesmarin' || true; }

"$wine64" "$installer" /S
end_wine_session
[[ -f $installed/vesmarin.dll && $(path_entry) == 1 ]] ||
  { echo "installer: no package in $installed or no PATH entry" >&2; exit 1; }
version=$(cd "$dir/regina" && "$wine64" regina.exe version.rexx | tr -d '\r')
[[ $version == *"(Windows)"* ]] || { echo "installer: tiloVersion through PATH: '$version'" >&2; exit 1; }

# The uninstaller runs a copy of itself from the temporary folder and returns: the session ends
# when that copy has.
"$wine64" "$installed/uninstall.exe" /S
"$wineserver" --wait
if [[ -f $installed/vesmarin.dll || $(path_entry) != 0 ]]; then
  echo "uninstaller: the package or its PATH entry is left" >&2
  exit 1
fi
rm -rf "$installed"
echo "installer: the package on PATH, found by Regina alone; uninstalled without a trace"
