#!/usr/bin/env bash
# tiloCapture under Wine on Xvfb against xwd: Wine shows each Windows window as an X window (its
# own frame drawn inside, the X11 driver's "Decorated" off, as without a window manager), and its
# screen is the X root, here at 192 dots per inch. Runs tests/windows/capture.rexx with WineMine open (Wine's game, in which
# no caret blinks between a capture and xwd's reading) and compares every capture pel for pel with
# the same pels of `xwd -root`. $1 is scripts/windows/test.sh's folder, with the package.
set -euo pipefail
work=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/windows/wine.sh"
source "$here/../lib/x_server.sh"
dir=$work/capture
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"

width=800 height=600
# A session of the prefix still running (the resizes') has its desktop without this display.
end_wine_session
trap 'end_wine_session; x_server_stop_all' EXIT
# Wine draws each window's frame itself; and the screen has 192 dots per inch, twice Windows'
# own 96, at which a program that is not DPI-aware sees a desktop of half the size in each
# direction and a copy of its upper left quarter.
"$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
for key in 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
  'HKCU\Control Panel\Desktop'; do
  "$wine64" reg add "$key" /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
done
end_wine_session
x_server_start ${width}x${height}x24
x_server_spawn "$wine64" winemine
# Wine's first window of a session comes after its desktop process has started: up to a minute.
for _ in $(seq 600); do
  xwininfo -name "WineMine" >/dev/null 2>&1 && break
  sleep 0.1
done
xwininfo -name "WineMine" >/dev/null
# Let it draw before anything is read.
sleep 1
read -r wx wy ww wh < <(xwininfo -name "WineMine" |
  awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
       /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')

failed=false
check() {  # check NAME ANSWER EXPECTED
  if [[ $2 != "$3" ]]; then echo "capture $1: answer '$2', not '$3'" >&2; failed=true; fi
}
same_pels() {  # same_pels NAME CAPTURE CROP_GEOMETRY: the capture equals that part of the root
  local differing
  convert root.xwd -crop "$3" +repage "xwd-$1.png"
  if ! differing=$(compare -metric AE "$2" "xwd-$1.png" null: 2>&1) || [[ $differing != 0 ]]; then
    echo "capture $1: $differing pels differ from xwd's $3" >&2
    failed=true
  fi
}

answers=$(run_windows_regina "$(windows_path "$here/capture.rexx")")
xwd -root -silent >root.xwd
while read -r name answer; do
  case $name in
    missing) check "$name" "$answer" "NO SUCH WINDOW not found." ;;
    *) check "$name" "$answer" 0 ;;
  esac
done <<<"$answers"
[[ $(wc -l <<<"$answers") -eq 6 ]] || { echo "capture: answers '$answers'" >&2; failed=true; }

same_pels desktop desktop.bmp "${width}x${height}+0+0"
# Lower left (10, 20), upper right (109, 69): rows counted from the bottom.
same_pels rectangle rectangle.bmp "100x50+10+$((height - 70))"
same_pels window window.bmp "${ww}x${wh}+${wx}+${wy}"
same_pels current current.bmp "${ww}x${wh}+${wx}+${wy}"
# The interior is the client area: the window without the frame that Windows draws, whose left,
# right and bottom edges are equally wide, and without the title bar and menu above.
read -r iw ih < <(identify -format '%w %h\n' interior.bmp)
border=$(((ww - iw) / 2))
if ((iw >= ww || ih >= wh || border < 1)); then
  echo "capture interior: ${iw}x${ih} inside a ${ww}x${wh} window" >&2
  failed=true
else
  same_pels interior interior.bmp "${iw}x${ih}+$((wx + border))+$((wy + wh - border - ih))"
fi

# The window under the pointer: WineMine's whole window with the pointer on it; the desktop where
# no window is.
xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2))
check pointer-on-window "$(run_windows_regina "$(windows_path "$here/capture.rexx")" pointer-on-window)" \
  "pointer-on-window 0"
same_pels pointer-on-window pointer-on-window.bmp "${ww}x${wh}+${wx}+${wy}"
xdotool mousemove $((width - 5)) $((height - 5))
check pointer-on-desktop "$(run_windows_regina "$(windows_path "$here/capture.rexx")" pointer-on-desktop)" \
  "pointer-on-desktop 0"
xwd -root -silent >root.xwd
same_pels pointer-on-desktop pointer-on-desktop.bmp "${width}x${height}+0+0"

if $failed; then exit 1; fi
echo "captures: desktop, rectangle, window by title, interior, current, under the pointer equal xwd's pels"
