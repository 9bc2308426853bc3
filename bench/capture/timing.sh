# Timing helpers of the capture benchmarks, sourced by them. time_runs reads $runs.

# Median of the given numbers.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Milliseconds of each of $runs runs of a shell command; answers their median.
time_runs() {
  local times=() start
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    eval "$1" >/dev/null 2>&1
    times+=("$(echo "($EPOCHREALTIME - $start) * 1000" | bc)")
  done
  median "${times[@]}"
}
