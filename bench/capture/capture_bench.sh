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

build=$(cd "$1" && pwd)
runs=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../scripts/install-deps.sh" bench
wallpaper=/usr/share/backgrounds/mate/nature/Garden.jpg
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

# Median of the given numbers.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Milliseconds of each of RUNS runs of a shell command.
time_runs() {
  local times=() start
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    eval "$1" >/dev/null 2>&1
    times+=("$(echo "($EPOCHREALTIME - $start) * 1000" | bc)")
  done
  median "${times[@]}"
}

regina_call() {  # median milliseconds of one tiloCapture call inside a running interpreter
  regina "$here/capture_calls.rexx" "$1" "$runs" | awk '{ print $1 }'
}

declare -A ms
for format in bmp png; do
  ms[call.$format]=$(regina_call "shot.$format")
  ms[process.$format]=$(time_runs "regina '$here/capture_once.rexx' shot.$format")
  ms[import.$format]=$(time_runs "'$magick/import' -window root import.$format")
  ms[xwd.$format]=$(time_runs "xwd -root -silent | '$magick/convert' xwd:- xwd.$format")
done

printf '%-34s %10s %10s\n' "1920x1080x24 desktop, median of $runs" BMP PNG
row() { printf '%-34s %8.1f ms %7.1f ms\n' "$1" "${ms[$2.bmp]}" "${ms[$2.png]}"; }
row "tiloCapture, per call" call
row "tiloCapture, per process" process
row "import -window root" import
row "xwd -root | convert" xwd
ratio() {
  printf '%-34s %9.1fx %9.1fx\n' "$1" "$(echo "${ms[$2.bmp]} / ${ms[$3.bmp]}" | bc -l)" \
    "$(echo "${ms[$2.png]} / ${ms[$3.png]}" | bc -l)"
}
ratio "import / tiloCapture (process)" import process
ratio "xwd|convert / tiloCapture (process)" xwd process
ratio "import / tiloCapture (call)" import call
ratio "xwd|convert / tiloCapture (call)" xwd call
