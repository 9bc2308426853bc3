#!/usr/bin/env bash
# Captures the desktop and a window of an Xvfb screen (a photograph as wallpaper, a few xlogo windows
# on it under openbox), at 1920x1080 and at 3840x2160, to BMP and to PNG with tiloCapture, and in
# the same run with xwd and with ImageMagick's `import`; prints the median times, the peers' times as
# multiples of ours, and how many pels of our BMP differ from xwd's dump of the same window.
#
#   capture_bench.sh BUILD_DIR [RUNS [WALLPAPER]]
#
# WALLPAPER is `photo` (the default) or `plain`: the bare server's own root pattern, on which the
# PNG writers have little to compress. The peers: for BMP `xwd` into its own uncompressed format
# (one process, as a BMP capture is) and `import` to BMP; for PNG `import` and `xwd | convert`.
# tiloCapture is timed per call inside one running interpreter (what a REXX procedure that captures
# repeatedly pays) and per process, interpreter start and package loading included (the fair match
# for the peers, which are one process or two each). The files go to a scratch folder under TMPDIR
# (/tmp unless set).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_arguments "$@"
wallpaper_kind=${3:-photo}
magick=/usr/bin  # ImageMagick itself, whatever stands in front of it on the PATH
xtool=$here/../../tests/capture/xtool.sh
export LD_LIBRARY_PATH="$build/lib"
work=$(mktemp -d)  # time_runs keeps a run's errors here; each screen has a folder of its own
trap 'rm -rf "$work"' EXIT

# bench_screen WIDTH HEIGHT: its own server, stopped when the subshell that runs it ends.
bench_screen() {
  local width=$1 height=$2
  . "$here/../../tests/lib/x_server.sh"
  x_server_start "${width}x${height}x24"
  work=$x_server_work
  cd "$work"
  if [[ $wallpaper_kind == photo ]]; then
    "$magick/display" -window root -resize "${width}x${height}!" "$wallpaper" || true  # sets it, then answers 1
  fi
  # The windows of a 1920x1080 screen, scaled with it; the first is the one captured.
  local scale=$((width / 1920)) geometry
  x_server_spawn xlogo -title "Bench window" -geometry "$((800 * scale))x$((600 * scale))+$((100 * scale))+$((100 * scale))"
  for geometry in 640x480+1000+300 300x300+400+800; do
    IFS=x+ read -r w h x y <<<"$geometry"
    x_server_spawn xlogo -geometry "$((w * scale))x$((h * scale))+$((x * scale))+$((y * scale))"
  done
  x_server_start_openbox 3
  local frame
  frame=$("$xtool" frame "Bench window")

  bench_subject "${width}x${height} desktop" DESKTOP root
  bench_subject "${width}x${height} window (frame)" "Bench window" "$frame"
}

# bench_subject LABEL SELECTOR XID: the table for one subject, `root` or a window id for the peers.
bench_subject() {
  local label=$1 selector=$2 xid=$3 window=(-window root) dump=(-root)
  if [[ $xid != root ]]; then window=(-window "$xid") dump=(-id "$xid"); fi
  declare -A ms
  time_captures "$selector"
  for format in bmp png; do
    ms[import.$format]=$(time_runs "'$magick/import' ${window[*]} import.$format")
  done
  ms[xwd.bmp]=$(time_runs "xwd ${dump[*]} -silent > xwd.xwd")
  ms[xwd.png]=$(time_runs "xwd ${dump[*]} -silent | '$magick/convert' xwd:- xwd.png")

  print_captures "$label"
  print_row "xwd (own format | convert to PNG)" xwd
  print_row "import" import
  print_ratio "xwd / tiloCapture (process)" xwd process
  print_ratio "import / tiloCapture (process)" import process
  print_ratio "xwd / tiloCapture (call)" xwd call
  print_ratio "import / tiloCapture (call)" import call
  printf '%-34s %10s\n' "pels of the BMP unlike xwd's" \
    "$("$magick/compare" -metric AE shot.bmp xwd.xwd null: 2>&1 || true)"
  echo
}

echo "wallpaper: $wallpaper_kind; $(uptime)"
for size in "1920 1080" "3840 2160"; do
  (bench_screen $size)
done
print_start_times
