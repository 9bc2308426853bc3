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
  # HEIF/HEIC and AVIF (libheif, with its AV1 and HEVC codecs), JPEG XL
  libheif-dev libjxl-dev
  # SIMD for the scalers
  libhwy-dev
  # window system
  libx11-dev libxext-dev
  # the Debian package (CPack runs dpkg-shlibdeps and file)
  dpkg-dev file
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  xvfb openbox x11-apps x11-utils xdotool
  imagemagick netpbm libtiff-tools giflib-tools webp python3-pil libvips-tools graphicsmagick time
  # the reference encoders and decoders of HEIF/AVIF and JPEG XL
  libheif-examples libavif-bin libjxl-tools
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
