#!/usr/bin/env bash
# arm64 beside x86-64: builds the package and the scalers' tests for arm64 Debian 12 with Debian's
# cross compiler in a throw-away Debian root, runs there under qemu-user the scalers' consistency
# test and a set of resizes through Regina for arm64, runs the same resizes here with the x86-64
# build, and compares the two sets byte for byte. Also builds the arm64 Debian package.
#
#   scripts/test-arm64.sh [x86-64 build tree, by default build/, configured with the tests on]
#
# Needs root (debootstrap, chroot, mount). The root is kept between runs in $VESMARIN_ARM64_ROOT
# (default /var/cache/vesmarin/arm64-bookworm), brought up to date each time and made again when
# the packages it needs change; VESMARIN_DEBIAN_MIRROR names the mirror (deb.debian.org).
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD
x86_tree=$(realpath "${1:-build}")
root=${VESMARIN_ARM64_ROOT:-/var/cache/vesmarin/arm64-bookworm}
mirror=${VESMARIN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
jobs=$(nproc)

[[ $(id -u) -eq 0 ]] || { echo "test-arm64.sh: run as root (debootstrap, chroot)" >&2; exit 1; }
[[ -f $x86_tree/lib/libvesmarin.so ]] || { echo "test-arm64.sh: no x86-64 build in $x86_tree" >&2; exit 1; }
./scripts/install-deps.sh tests package arm64
# One run at a time uses the root, whichever clone it comes from.
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9

# The root's packages: the build group with each -dev package for arm64 and the tools for this
# machine, GoogleTest for arm64, Regina for arm64 alone (nothing there needs Regina for this
# machine), and Python for the configure step (the tests' include check names its interpreter).
# Regina's development package is unpacked apart: installing it for arm64 would replace the cross
# compiler's preprocessor with arm64's.
root_packages() {
  local p
  echo crossbuild-essential-arm64
  echo python3-minimal
  echo libgtest-dev:arm64
  echo libgmock-dev:arm64
  echo regina-rexx:arm64
  echo libregina3:arm64
  for p in $(./scripts/install-deps.sh --list package); do
    case $p in
      regina-rexx | libregina3-dev) ;;
      *-dev) echo "$p:arm64" ;;
      *) echo "$p" ;;
    esac
  done
}
regina_dev=libregina3-dev:arm64

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }

# A fresh root when there is none or it was made for other packages; else the one there, updated.
prepare_root() {
  local stamp
  stamp=$( (root_packages; echo $regina_dev) | sort | sha256sum | cut -c1-16)
  if [[ $(cat "$root/.vesmarin-packages" 2>/dev/null) != "$stamp" ]]; then
    echo "== making the arm64 root in $root"
    rm -rf "$root" "$root.new"
    debootstrap --variant=minbase bookworm "$root.new" "$mirror" >"$root.debootstrap.log" 2>&1 ||
      { tail -n 20 "$root.debootstrap.log"; exit 1; }
    mv "$root.new" "$root"
    cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
    in_root dpkg --add-architecture arm64
  fi
  echo "== installing and updating the arm64 root's packages"
  in_root apt-get update -qq
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    $(root_packages) >"$root/apt.log" 2>&1 || { tail -n 30 "$root/apt.log"; exit 1; }
  in_root env DEBIAN_FRONTEND=noninteractive apt-get upgrade -y -q >>"$root/apt.log" 2>&1
  in_root sh -c "rm -rf /opt/regina && mkdir -p /opt/regina /tmp/regina && cd /tmp/regina &&
                 apt-get -o APT::Sandbox::User=root download -q $regina_dev >/dev/null &&
                 dpkg-deb -x *.deb /opt/regina && rm -rf /tmp/regina"
  echo "$stamp" >"$root/.vesmarin-packages"
}

# The project's files as they are in the clone, tracked or new, without the build trees and what
# .gitignore leaves out (read by rsync itself: a copy unpacked without git has no git to ask). The
# copy in the root is updated by content: a changed file gets the time of the copy, newer than what
# the root's build made from it (whichever clone that came from), and an unchanged one keeps its
# time, so that the build there stays incremental.
copy_project() {
  mkdir -p "$root/vesmarin/src"
  rsync -r --checksum --delete --exclude=/.git --filter=':- .gitignore' ./ "$root/vesmarin/src/"
}

# The toolchain file counts only when a tree is first configured: later runs would warn of it.
cross_options=(--no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
               -DREGINA_INCLUDE_DIR=/opt/regina/usr/include
               -DREGINA_LIBRARY=/usr/lib/aarch64-linux-gnu/libregina.so.3)

build_arm64() {
  echo "== building for arm64"
  in_root sh -c "cd /vesmarin/src &&
    cmake -S . -B /vesmarin/build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESMARIN_TESTS=ON \
      ${cross_options[*]} >/vesmarin/configure.log &&
    cmake --build /vesmarin/build -j $jobs --target vesmarin scale_test >/vesmarin/build.log" ||
    { tail -n 40 "$root/vesmarin/configure.log" "$root/vesmarin/build.log"; exit 1; }
  echo "== the arm64 Debian package"
  in_root sh -c "cd /vesmarin/src &&
    ./scripts/package.sh /vesmarin/build-deb ${cross_options[*]} >/vesmarin/package.log" ||
    { tail -n 40 "$root/vesmarin/package.log"; exit 1; }
  ls "$root"/vesmarin/build-deb/vesmarin_*_arm64.deb
}

# Runs an arm64 program of the root under qemu-user in the root's directory $1; qemu's own options
# (-E NAME=VALUE for the program's environment) may come before the program.
run_arm64() {
  local dir=$1; shift
  in_root sh -c 'cd "$0" && exec /usr/bin/qemu-aarch64-static "$@"' "$dir" "$@"
}

prepare_root
copy_project
cp /usr/bin/qemu-aarch64-static "$root/usr/bin/"
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT
build_arm64

echo "== the scalers' consistency test under qemu-user"
failed=false
run_arm64 / /vesmarin/build/tests/scale/scale_test --gtest_filter='Consistency.*' --gtest_brief=1 ||
  failed=true

echo "== the resize set: x86-64 here, arm64 under qemu-user"
sources=$root/vesmarin/sources
rm -rf "$sources"
tests/resize/make_sources.sh "$sources" >/dev/null
cp examples/sample.jpg "$sources/"
# Both sets start from empty folders, and every resize must answer "0" on both (the procedure exits
# 1 otherwise): only then are the pictures compared.
rm -rf "$root/vesmarin/x86-64" "$root/vesmarin/arm64"
mkdir -p "$root/vesmarin/x86-64" "$root/vesmarin/arm64"
(cd "$root/vesmarin/x86-64" &&
  LD_LIBRARY_PATH=$x86_tree/lib regina "$project/tests/arm64/resize_set.rexx" "$sources" >results.txt) ||
  { echo "FAILED: resizes of the set failed on x86-64" >&2; exit 1; }
run_arm64 /vesmarin/arm64 -E LD_LIBRARY_PATH=/vesmarin/build/lib /usr/bin/regina \
  /vesmarin/src/tests/arm64/resize_set.rexx /vesmarin/sources >"$root/vesmarin/arm64/results.txt" ||
  { echo "FAILED: resizes of the set failed on arm64" >&2; exit 1; }
if ! diff -r "$root/vesmarin/x86-64" "$root/vesmarin/arm64"; then
  echo "FAILED: the arm64 resizes differ from the x86-64 ones" >&2
  exit 1
fi
echo "== arm64: $(($(ls "$root/vesmarin/arm64" | wc -l) - 1)) resizes byte-identical to x86-64"
if $failed; then
  echo "FAILED: the scalers' consistency test on arm64" >&2
  exit 1
fi
