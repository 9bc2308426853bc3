#!/usr/bin/env bash
# The Windows build: the codecs' prefix and Regina for Windows when they are missing or out of
# date (build-prefix.sh, build-regina.sh; as root), then vesmarin.dll with the toolchain file in
# a tree of its own:
#
#   scripts/windows/build.sh [BUILD_TREE, default build-win64] [CMAKE_OPTIONS...]
#
# BUILD_TREE/bin/vesmarin.dll is the package; scripts/windows/package.sh zips it with its DLLs.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tree=${1:-$repo/build-win64}
shift || true
root=${VESMARIN_WIN64_ROOT:-/var/cache/vesmarin/win64}

"$repo/scripts/windows/build-prefix.sh"
"$repo/scripts/windows/build-regina.sh"
# The toolchain file counts only when a tree is first configured: later runs would warn of it.
cmake -S "$repo" -B "$tree" -G Ninja --no-warn-unused-cli \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/x86_64-w64-mingw32.cmake" -DVESMARIN_WIN64_PREFIX="$root/prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESMARIN_TESTS=OFF -DREGINA_INCLUDE_DIR="$root/regina" "$@" >/dev/null
cmake --build "$tree"
