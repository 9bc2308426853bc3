#!/usr/bin/env bash
# What a REXX process pays before its first call, without a display: the median start of Regina
# alone and of Regina loading the package of BUILD_DIR, the figures that the capture benchmarks
# print beside their per-process times.
#
#   load_bench.sh BUILD_DIR [RUNS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_arguments "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
print_start_times
