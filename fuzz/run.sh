#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs one.
#   fuzz/run.sh <target> <seconds>        for example: fuzz/run.sh fuzz_bmp 600
# The build goes to $FUZZ_BUILD_DIR (default build-fuzz in the repository). The committed seeds in
# fuzz/corpus/<format>/ are read; new inputs go to $FUZZ_BUILD_DIR/corpus/<format>/ and crashes to
# $FUZZ_BUILD_DIR/artifacts/.
set -euo pipefail
if (($# != 2)); then
  echo "usage: $0 <target> <seconds>" >&2
  exit 2
fi
target=$1
seconds=$2
format=${target#fuzz_}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$repo/build-fuzz}

if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -DVESMARIN_FUZZ=ON -DVESMARIN_SANITIZE=ON \
    -DVESMARIN_TESTS=OFF -DVESMARIN_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j4 --target "$target"

mkdir -p "$build/corpus/$format" "$build/artifacts"
# Full stacks for leak reports, which the suppressions of library leaks match by function name
# (Debian's codecs are built without frame pointers).
export ASAN_OPTIONS=${ASAN_OPTIONS:-fast_unwind_on_malloc=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$repo/fuzz/lsan.supp}
exec "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 \
  "$build/corpus/$format" "$repo/fuzz/corpus/$format"
