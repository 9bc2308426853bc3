#!/usr/bin/env bash
# The main job, from a fresh machine: installs what is missing, builds the package and runs the
# example REXX procedure with it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESMARIN_TESTS=OFF -DVESMARIN_BENCH=OFF
out=$(mktemp -d)/sample-small.png
LD_LIBRARY_PATH="$PWD/build/lib" regina examples/resize.rexx examples/sample.jpg "$out" 160 - lanczos
echo "The resized image is $out"
