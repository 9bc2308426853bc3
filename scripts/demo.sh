#!/usr/bin/env bash
# The main job, from a fresh machine: installs what building and running the package needs, builds
# it in its own tree (build-demo/, without tests or benchmarks) and runs the example REXX procedure
# with it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESMARIN_TESTS=OFF -DVESMARIN_BENCH=OFF
out=$(mktemp -d)/sample-small.png
LD_LIBRARY_PATH="$PWD/build-demo/lib" regina examples/resize.rexx examples/sample.jpg "$out" 160 - lanczos
echo "The resized image is $out"
