# What the capture benchmarks share, sourced by them from their folder ($here): their arguments,
# their wallpaper, timing and the table. time_runs reads $runs and keeps the errors of a run in the
# scratch folder $work; the table reads the medians in the associative array ms, keyed "tool.bmp"
# and "tool.png".

# BUILD_DIR [RUNS]: sets build and runs, and installs what the benchmarks need.
bench_arguments() {
  build=$(cd "$1" && pwd)
  runs=${2:-15}
  "$here/../../scripts/install-deps.sh" bench
}
# The photograph that the benchmarks show on their desktops.
wallpaper=/usr/share/backgrounds/mate/nature/Garden.jpg

# Median of the given numbers.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Stops the benchmark, loudly: a failed call would be printed as a fast one.
bench_failed() {
  echo "FAILED: $*" >&2
  exit 1
}

# Milliseconds of each of $runs runs of a shell command, each of which must succeed; answers their
# median. Called as $(time_runs ...), so that a failure also fails the assignment.
time_runs() {
  local times=() start
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    eval "$1" >/dev/null 2>"$work/time_runs.err" || { cat "$work/time_runs.err" >&2; bench_failed "$1"; }
    times+=("$(echo "($EPOCHREALTIME - $start) * 1000" | bc)")
  done
  median "${times[@]}"
}

# call_ms TARGET [SELECTOR]: the median milliseconds of one tiloCapture call of that window (the
# desktop without one) inside a running interpreter (capture_calls.rexx), which must print a number.
call_ms() {
  local out
  out=$(regina "$here/capture_calls.rexx" "$1" "$runs" "${2:-}") || bench_failed "capture_calls.rexx $1: $out"
  [[ $out =~ ^[0-9]+(\.[0-9]+)?$ ]] || bench_failed "capture_calls.rexx $1 printed '$out'"
  echo "$out"
}

# time_captures SELECTOR: tiloCapture of that window into shot.bmp and shot.png, per call inside one
# interpreter and per process, as ms[call.*] and ms[process.*] of the caller's array.
time_captures() {
  local format
  for format in bmp png; do
    ms[call.$format]=$(call_ms "shot.$format" "$1")
    ms[process.$format]=$(time_runs "regina '$here/capture_once.rexx' shot.$format $1")
  done
}

# print_captures TITLE: the table's header and the rows of time_captures.
print_captures() {
  print_header "$1, median of $runs"
  print_row "tiloCapture, per call" call
  print_row "tiloCapture, per process" process
}

print_header() { printf '%-34s %10s %10s\n' "$1" BMP PNG; }
print_row() { printf '%-34s %8.1f ms %7.1f ms\n' "$1" "${ms[$2.bmp]}" "${ms[$2.png]}"; }
# The row's peer (second argument) as a multiple of ours (third).
print_ratio() {
  printf '%-34s %9.1fx %9.1fx\n' "$1" "$(echo "${ms[$2.bmp]} / ${ms[$3.bmp]}" | bc -l)" \
    "$(echo "${ms[$2.png]} / ${ms[$3.png]}" | bc -l)"
}

# The start of a process before its first call: Regina alone, and Regina loading the package of
# $build (LD_LIBRARY_PATH), both as medians of $runs processes.
print_start_times() {
  local alone loaded
  alone=$(time_runs "regina '$here/regina_only.rexx'")
  loaded=$(LD_LIBRARY_PATH="$build/lib" time_runs "regina '$here/load_only.rexx'")
  printf '%-34s %8.1f ms\n' "Regina alone, per process" "$alone"
  printf '%-34s %8.1f ms\n' "Regina loading the package" "$loaded"
  printf '%-34s %8.1f ms\n' "the package's share" "$(echo "$loaded - $alone" | bc)"
}
