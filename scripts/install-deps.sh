#!/usr/bin/env bash
# Installs the Debian packages that a kind of work needs, group by group:
#
#   scripts/install-deps.sh                 building the package and running it (the demo)
#   scripts/install-deps.sh tests           ... and what the test suite needs
#   scripts/install-deps.sh package         ... and what making the Debian package needs
#   scripts/install-deps.sh bench           ... and the benchmarks, their peers and their photo
#   scripts/install-deps.sh fuzz            ... and clang for the fuzz targets
#   scripts/install-deps.sh arm64           ... and what scripts/test-arm64.sh runs on this machine
#   scripts/install-deps.sh windows         ... and what the Windows build and its tests under Wine need
#   scripts/install-deps.sh --list GROUP... prints the packages of the groups instead, one a line
#
# The first group is always installed; several others may be named at once. Idempotent: when
# everything is present it only checks and returns. Run as root (no sudo needed); otherwise it
# prints the apt-get line to run. Recommended packages are not installed, so every package a
# group uses is listed in it, one a line.
set -euo pipefail

# Building the package and running REXX procedures with it.
build_and_run=(
  cmake
  make
  g++
  pkg-config
  regina-rexx
  libregina3-dev
  libpng-dev
  libjpeg62-turbo-dev
  libtiff-dev
  libgif-dev
  libwebp-dev
  # HEIF/HEIC (libheif, with its HEVC codecs), AVIF (libavif, with dav1d and libaom), JPEG XL
  libheif-dev
  libavif-dev
  libjxl-dev
  zlib1g-dev
  # PNG image data inflated whole, and the chunks' CRCs
  libdeflate-dev
  libhwy-dev
  libx11-dev
  libxext-dev
  # Wayland: client library and wayland-scanner, the protocols' XML, the portal's D-Bus, sway's IPC
  libwayland-dev
  libwayland-bin
  wayland-protocols
  libdbus-1-dev
  libjson-c-dev
  # colour management: CMYK photos to sRGB through their own ICC profile
  liblcms2-dev
)

# Making the Debian package: CPack runs dpkg-shlibdeps and file.
package=(
  dpkg-dev
  file
)

# The test suite: its frameworks, valgrind, X servers and clients for the captures (xauth for
# xvfb-run), the tools that write the files our readers must read and read the files we write.
# The suite also checks the Debian package, so it needs that group too (test.sh asks for both).
tests=(
  libgtest-dev
  libgmock-dev
  valgrind
  xvfb
  xauth
  openbox
  x11-apps
  x11-utils
  xdotool
  imagemagick
  netpbm
  libtiff-tools
  # cjpeg and djpeg: a JPEG with restart markers for the damaged-file fixture, libjpeg-turbo's own decoding
  libjpeg-turbo-progs
  giflib-tools
  webp
  python3-pil
  # the HEIF, AVIF and JPEG XL tools that make and check those fixtures
  libheif-examples
  libavif-bin
  libjxl-tools
  # extended attributes, ACLs and file capabilities of replaced targets (setfattr, setfacl, setcap)
  attr
  acl
  libcap2-bin
  # Wayland captures: compositors, grim as the reference reader, the desktop portal, its backends
  # and the stand-in backend's D-Bus (dbus-run-session, dbus-send)
  sway
  swaybg
  xwayland
  grim
  weston
  dbus
  dbus-bin
  xdg-desktop-portal
  xdg-desktop-portal-wlr
  pipewire
  python3-dbus
  python3-gi
  # sets the Exif orientation and embeds and extracts ICC profiles in the photo tests
  libimage-exiftool-perl
  # the ICC profiles of the photo tests: Adobe RGB, sRGB, a red-green swap (colord), CMYK (Ghostscript)
  colord-data
  libgs-common
  # jpgicc and tificc, the reference conversions of CMYK photos through their profile
  liblcms2-utils
  # /usr/bin/time, for the peak memory of the calls on files that claim huge images
  time
  # photos for the thumbnail tests, and GNU parallel for the example that runs one file per core
  mate-backgrounds
  parallel
  # vipsthumbnail, the reference of the filled and cropped thumbnails
  libvips-tools
)

# The benchmarks: Google Benchmark and libvips to build them, the peer tools they time, and the
# photographs they work on (mate-backgrounds).
bench=(
  libbenchmark-dev
  libvips-dev
  libvips-tools
  graphicsmagick
  imagemagick
  python3-pil
  time
  bc
  xvfb
  openbox
  x11-apps
  mate-backgrounds
  # the Wayland desktop capture against grim
  sway
  grim
  # the thumbnail benchmark: vipsthumbnail comes with libvips-tools; files on every core
  parallel
  # the formats benchmark: each format's own tools make its photo
  libjpeg-turbo-progs
  netpbm
  libtiff-tools
  webp
  libavif-bin
  libheif-examples
  libjxl-tools
)

# The arm64 build and its comparison with this machine's (scripts/test-arm64.sh): the throw-away
# Debian root it builds in, the emulator that runs the arm64 programs there, and the copy of the
# sources into it by content. What the root itself holds the script installs into it.
arm64=(
  debootstrap
  qemu-user-static
  rsync
)

# The Windows build (scripts/windows/): Debian's MinGW-w64 cross compiler in its variant with POSIX
# threads, the tools that the codecs' own builds use (meson and ninja for dav1d, nasm for the
# assembly of libjpeg-turbo and dav1d), dpkg-dev for apt-get source, Wine to run the Windows
# programs (Regina for Windows among them) in the tests, Xvfb and xwd for the captures' display
# and reference, zip and NSIS for the package and its installer.
windows=(
  g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev
  dpkg-dev
  meson
  ninja-build
  nasm
  wine64
  xvfb
  xauth
  x11-apps
  x11-utils
  xdotool
  imagemagick
  zip
  unzip
  nsis
)

# The libFuzzer targets, which only clang builds.
fuzz=(
  clang
  libclang-rt-14-dev
)

list_only=false
if [[ ${1:-} == --list ]]; then
  list_only=true
  shift
fi

wanted=("${build_and_run[@]}")
for group in "$@"; do
  case $group in
    arm64) wanted+=("${arm64[@]}") ;;
    windows) wanted+=("${windows[@]}") ;;
    tests) wanted+=("${tests[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    bench) wanted+=("${bench[@]}") ;;
    fuzz) wanted+=("${fuzz[@]}") ;;
    *) echo "install-deps.sh: unknown group '$group' (tests, package, bench, fuzz, arm64, windows)" >&2; exit 2 ;;
  esac
done

if $list_only; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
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
apt-get install -y -q --no-install-recommends "${missing[@]}"
