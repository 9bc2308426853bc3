#!/usr/bin/env bash
# The whole test suite, from a fresh machine: installs what is missing, then builds and tests the
# plain tree (build/, whose suite includes the valgrind leak checks) and the AddressSanitizer +
# UndefinedBehaviorSanitizer tree (build-asan/). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

echo "== plain build"
./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build"
./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVESMARIN_SANITIZE=ON -DVESMARIN_BENCH=OFF
ctest --test-dir build-asan --output-on-failure -j "$jobs"

