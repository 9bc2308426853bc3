#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the examples need.
# Idempotent: when everything is present it only checks and returns. Run as root; otherwise it
# prints the apt-get line to run.
set -euo pipefail

packages=(
  # build
  cmake g++ clang libclang-rt-14-dev pkg-config
  # the REXX interpreter and its SAA API
  regina-rexx libregina3-dev
  # codecs behind the image-file library
  libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev libwebp-dev zlib1g-dev
  # SIMD for the scalers
  libhwy-dev
  # window system
  libx11-dev libxext-dev
  # Wayland: client library and wayland-scanner, the protocols' XML, the portal's D-Bus, sway's IPC
  libwayland-dev libwayland-bin wayland-protocols libdbus-1-dev libjson-c-dev
  # the Debian package (CPack runs dpkg-shlibdeps and file)
  dpkg-dev file
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  xvfb openbox x11-apps x11-utils xdotool
  # Wayland tests: compositors, grim as the reference reader, the desktop portal and its backend
  sway swaybg xwayland grim weston dbus dbus-bin xdg-desktop-portal xdg-desktop-portal-wlr pipewire
  python3-dbus python3-gi
  imagemagick netpbm libtiff-tools giflib-tools webp python3-pil libvips-tools graphicsmagick time
  # benchmark peers of the scalers and their standard photo
  libvips-dev mate-backgrounds
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
