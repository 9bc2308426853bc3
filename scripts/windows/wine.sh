# Running the Windows programs under Wine, for the Windows tests; sourced with $work set to the
# folder whose package/ holds Regina for Windows with the unpacked package.
#
# The Wine prefix is kept beside $work (its first start takes several seconds); Wine's debugging
# output, its offers to install Mono and Gecko, and the dialogue of a crash are off.
export WINEPREFIX=${VESMARIN_WINEPREFIX:-$(dirname "$work")/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe=d'
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)

wineserver=$(dirname "$(readlink -f "$wine64")")/wineserver

# A new prefix is made before the first program runs, quietly (it takes several seconds). On a
# busy machine wineboot has been seen to end before it had copied every system DLL: a prefix
# without Windows Sockets (which regina.dll imports) is updated again.
wine_prefix_complete() { [[ -f $WINEPREFIX/drive_c/windows/system32/wsock32.dll ]]; }
for wineboot_mode in --init --update; do
  wine_prefix_complete && break
  "$wine64" wineboot "$wineboot_mode" >/dev/null 2>&1 || true
  "$wineserver" --wait 2>/dev/null || true
done
wine_prefix_complete || { echo "wine.sh: Wine could not make its prefix in $WINEPREFIX" >&2; exit 1; }

# Ends the prefix's Wine session, whose desktop process keeps the display it started on.
end_wine_session() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" --wait 2>/dev/null || true
}

# The Windows name of a file of this machine: Wine's drive Z: is the root.
windows_path() { echo "Z:${1//\//\\}"; }

# Regina for Windows runs the procedure $1 with the arguments after it, the package's folder on
# PATH; its output has Unix line ends.
run_windows_regina() {
  WINEPATH="$(windows_path "$work/package")" "$wine64" "$work/package/regina.exe" "$@" | tr -d '\r'
}
