#!/usr/bin/env bash
# Builds the Debian package: scripts/package.sh [build-dir [cmake options...]], by default
# build-deb/. Configures a release tree without tests and benchmarks, builds it and runs cpack
# there; prints the path of vesmarin_<version>_<arch>.deb, which `apt-get install ./vesmarin_*.deb`
# installs with its dependencies. With cmake options (another architecture's toolchain file, say:
# scripts/test-arm64.sh) the packages are the caller's to install, as install-deps.sh installs this
# machine's.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
shift $(($# > 0))
(($# > 0)) || ./scripts/install-deps.sh package
./scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESMARIN_TESTS=OFF -DVESMARIN_BENCH=OFF "$@"
cd "$dir"
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
ls "$PWD"/vesmarin_*.deb
