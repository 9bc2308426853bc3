#!/usr/bin/env bash
# The whole test suite, from a fresh machine: installs what is missing, then builds and tests the
# plain tree (build/, whose suite includes the valgrind leak checks) and the AddressSanitizer +
# UndefinedBehaviorSanitizer tree (build-asan/). Each tree is configured with the tests on, whatever
# it held before. Then, as root, the arm64 and the Windows builds compared with the plain one
# (scripts/test-arm64.sh, scripts/windows/test.sh).
# Exits non-zero on any failure, and also when a tree has no tests or lacks the REXX, X11 or (plain
# tree) valgrind tests.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh tests package
jobs=$(nproc)

# The number of tests of a tree, or of those of its tests with the label.
count_tests() {
  ctest --test-dir "$1" -N ${2:+-L "^$2\$"} | sed -n 's/^Total Tests: //p'
}

# Runs the suite of a configured tree once it is sure that it holds tests with every given label.
run_suite() {
  local dir=$1 label n; shift
  for label in "$@"; do
    n=$(count_tests "$dir" "$label")
    ((${n:-0} > 0)) || { echo "FAILED: $dir has no tests labelled '$label'" >&2; exit 1; }
  done
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
  echo "== $dir: $(count_tests "$dir") tests passed"
}

common=(-DVESMARIN_TESTS=ON -DVESMARIN_BENCH=OFF)

echo "== plain build"
./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESMARIN_SANITIZE=OFF "${common[@]}"
run_suite build rexx x11 valgrind

echo "== sanitizer build"
./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVESMARIN_SANITIZE=ON "${common[@]}"
run_suite build-asan rexx x11

echo "== both trees passed"

# Needs root for its Debian root; where there is none, the step is skipped and says so.
if [[ $(id -u) -eq 0 ]]; then
  echo "== arm64 build beside the plain build"
  ./scripts/test-arm64.sh build
else
  echo "== arm64 skipped: scripts/test-arm64.sh needs root"
fi

# Also as root: the Windows build beside the plain one under Wine. On a fresh machine it first
# cross-builds the codecs and Regina for Windows (about 3 minutes on 15 cores, 9 on two), kept in
# /var/cache/vesmarin/win64 for later runs.
if [[ $(id -u) -eq 0 ]]; then
  echo "== Windows build beside the plain build"
  ./scripts/windows/test.sh build
else
  echo "== Windows skipped: scripts/windows/test.sh needs root"
fi
