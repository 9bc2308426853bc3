#!/usr/bin/env bash
# Captures a 1920x1080 desktop (a photograph as wallpaper and a few windows on it) to BMP and to PNG
# with tiloCapture, and in the same run with ImageMagick's `import -window root` and with
# `xwd -root` piped to ImageMagick's `convert`; prints the median times and the peers' times as
# multiples of ours.
#
#   capture_bench.sh BUILD_DIR [RUNS]
#
# tiloCapture is timed twice: per call inside one running interpreter (what a REXX procedure that
# captures repeatedly pays) and per process, interpreter start and package loading included (the
# fair match for the peers, which are one process or two each).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_arguments "$@"
magick=/usr/bin  # ImageMagick itself, whatever stands in front of it on the PATH

. "$here/../../tests/lib/x_server.sh"
x_server_start 1920x1080x24
work=$x_server_work
"$magick/display" -window root -resize '1920x1080!' "$wallpaper" || true  # sets it, then answers 1
for geometry in 500x400+100+100 640x480+900+300 300x300+400+650; do
  x_server_spawn xlogo -geometry "$geometry"
done
x_server_start_openbox 3

export LD_LIBRARY_PATH="$build/lib"
cd "$work"


declare -A ms
for format in bmp png; do
  ms[call.$format]=$(call_ms "shot.$format")
  ms[process.$format]=$(time_runs "regina '$here/capture_once.rexx' shot.$format")
  ms[import.$format]=$(time_runs "'$magick/import' -window root import.$format")
  ms[xwd.$format]=$(time_runs "xwd -root -silent | '$magick/convert' xwd:- xwd.$format")
done

print_header "1920x1080x24 desktop, median of $runs"
print_row "tiloCapture, per call" call
print_row "tiloCapture, per process" process
print_row "import -window root" import
print_row "xwd -root | convert" xwd
print_ratio "import / tiloCapture (process)" import process
print_ratio "xwd|convert / tiloCapture (process)" xwd process
print_ratio "import / tiloCapture (call)" import call
print_ratio "xwd|convert / tiloCapture (call)" xwd call
print_start_times
