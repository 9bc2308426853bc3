#!/usr/bin/env bash
# Cross-builds the codecs of the Windows package from Debian's own source packages with Debian's
# MinGW-w64, into a prefix kept between runs:
#
#   scripts/windows/build-prefix.sh      (as root; scripts/install-deps.sh windows first)
#
# ROOT (VESMARIN_WIN64_ROOT, default /var/cache/vesmarin/win64) holds
#   src/PACKAGE_VERSION/   the unpacked source package (apt-get source, Debian's patches applied)
#   prefix/                bin/*.dll, lib/*.dll.a, include/, lib/pkgconfig/: what the toolchain
#                          file cmake/x86_64-w64-mingw32.cmake builds against
#   stamps/NAME            the source version a library was last built from
# The libraries are built in the order of their dependencies; one built before from the same
# source version is skipped, unless a library ahead of it was built in this run. Each build's
# output is in stamps/NAME.log.
#
# The source packages come from the archive this machine installs from: a deb-src entry for the
# same URIs and suites is added to /etc/apt/sources.list.d (vesmarin-deb-src.sources) once.
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
root=${VESMARIN_WIN64_ROOT:-/var/cache/vesmarin/win64}
prefix=$root/prefix
host=x86_64-w64-mingw32
toolchain=$repo/cmake/x86_64-w64-mingw32.cmake
jobs=$(nproc)

export VESMARIN_WIN64_PREFIX=$prefix
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
mkdir -p "$root/src" "$root/stamps" "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include"

log() { printf 'build-prefix: %s\n' "$*" >&2; }

# A deb-src entry for every Debian deb entry (the security suite among them, so that the sources
# are those of the binary packages this machine installs), in a file of our own.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/vesmarin-deb-src.sources
  [[ -f $list ]] && return
  local entries
  entries=$( (
    for file in /etc/apt/sources.list.d/*.sources; do
      [[ -f $file ]] && grep -q '^URIs:.*debian' "$file" && sed 's/^Types: *deb$/Types: deb-src/' "$file" && echo
    done
    [[ -f /etc/apt/sources.list ]] && awk '$1 == "deb" && $2 ~ /debian/ {
      $1 = "deb-src"; printf "Types: %s\nURIs: %s\nSuites: %s\nComponents: main\n\n", $1, $2, $3 }' /etc/apt/sources.list
  ) || true)
  if ! grep -q '^Types: deb-src' <<<"$entries"; then
    echo "build-prefix: no Debian archive in /etc/apt/sources.list(.d) to take source packages from" >&2
    exit 1
  fi
  log "adding $list"
  printf '%s\n' "$entries" >"$list"
  apt-get update -qq
}

# The candidate version of a source package, as apt-get source would fetch it.
source_version() {
  apt-cache showsrc "$1" | awk -v want="$1" '
    $1 == "Package:" { pkg = $2 } $1 == "Version:" && pkg == want { print $2 }' |
    sort -V | tail -1
}

# Unpacks source package $1 once per version; prints the directory.
unpack() {
  local pkg=$1 version dir
  version=$(source_version "$pkg")
  dir=$root/src/${pkg}_${version#*:}
  if [[ ! -f $dir/.unpacked ]]; then
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get -o APT::Sandbox::User=root source -q "$pkg=$version" >/dev/null)
    touch "$dir/.unpacked"
  fi
  local unpacked
  unpacked=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1)
  if [[ -z $unpacked ]]; then
    echo "build-prefix: apt-get source $pkg=$version unpacked nothing in $dir" >&2
    rm -f "$dir/.unpacked"
    exit 1
  fi
  echo "$unpacked"
}

rebuilt_any=false
# build NAME SOURCE_PACKAGE FUNCTION: runs FUNCTION in the unpacked source unless NAME was built
# from this version before and nothing was rebuilt ahead of it in this run.
build() {
  local name=$1 pkg=$2 step=$3 version src started
  version=$(source_version "$pkg")
  if [[ -z $version ]]; then
    echo "build-prefix: no source package $pkg in the archive (apt-get update?)" >&2
    exit 1
  fi
  if ! $rebuilt_any && [[ $(cat "$root/stamps/$name" 2>/dev/null) == "$version" ]]; then
    log "$name $version: kept"
    return
  fi
  src=$(unpack "$pkg")
  started=$SECONDS
  log "$name $version: building"
  rm -f "$root/stamps/$name"
  # In the background, where errexit holds inside the step (it does not in a list with ||).
  (cd "$src" && "$step") >"$root/stamps/$name.log" 2>&1 &
  wait $! || {
    echo "build-prefix: $name failed; the end of $root/stamps/$name.log:" >&2
    tail -30 "$root/stamps/$name.log" >&2
    exit 1
  }
  echo "$version" >"$root/stamps/$name"
  rebuilt_any=true
  log "$name $version: built in $((SECONDS - started)) s"
}

# Configures and builds the CMake project in folder $1 (options after it) in _win64.
cmake_compile() {
  local dir=${1:-.}
  shift || true
  rm -rf _win64
  cmake -S "$dir" -B _win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
    -DBUILD_TESTING=OFF "$@"
  cmake --build _win64 -j "$jobs"
}

cmake_build() {
  cmake_compile "$@"
  cmake --install _win64
}

# A pkg-config file for a library whose build writes none.
write_pc() {
  local name=$1 version=$2 libs=$3
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: %s\nDescription: %s\nVersion: %s\nLibs: -L${libdir} %s\nCflags: -I${includedir}\n' \
    "$prefix" "$name" "$name" "$version" "$libs" >"$prefix/lib/pkgconfig/$name.pc"
}

# Debian's zlib source has no win32/ folder (nor the resource file its CMake build wants for
# Windows): the library is its fifteen C files, every function exported, as zlib1.dll.
build_zlib() {
  local files=(adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c
    infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)
  [[ -f zconf.h ]] || cp zconf.h.in zconf.h
  "$CC" -O2 -shared -o zlib1.dll "${files[@]}" -Wl,--out-implib,libz.dll.a
  cp zlib1.dll "$prefix/bin/"
  cp libz.dll.a "$prefix/lib/"
  cp zlib.h zconf.h "$prefix/include/"
  write_pc zlib "$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' zlib.h)" -lz
}

build_libdeflate() {
  make -j "$jobs" CC="$CC" libdeflate.dll
  cp libdeflate.dll "$prefix/bin/"
  cp libdeflate.lib "$prefix/lib/libdeflate.dll.a"
  cp libdeflate.h "$prefix/include/"
  write_pc libdeflate "$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[ \t]*"\(.*\)"/\1/p' libdeflate.h)" -ldeflate
}

build_libpng() {
  cmake_build . -DPNG_STATIC=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

build_libjpeg_turbo() {
  cmake_build . -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF
}

# giflib's makefile builds for Unix only; its library is eight C files.
build_giflib() {
  local files=(dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c quantize.c)
  "$CC" -O2 -shared -o libgif-7.dll "${files[@]}" -Wl,--out-implib,libgif.dll.a
  cp libgif-7.dll "$prefix/bin/"
  cp libgif.dll.a "$prefix/lib/"
  cp gif_lib.h "$prefix/include/"
}

build_libwebp() {
  cmake_build . -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
}

build_lcms2() {
  ./configure --host=$host --prefix="$prefix" --enable-shared --disable-static --without-jpeg \
    --without-tiff
  make -j "$jobs" install
}

build_tiff() {
  cmake_build . -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Djpeg12=OFF
}

build_highway() {
  cmake_build . -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_CONTRIB=OFF \
    -DHWY_WARNINGS_ARE_ERRORS=OFF
}

build_brotli() {
  cmake_build . -DBROTLI_DISABLE_TESTS=ON
}

build_dav1d() {
  cat >_cross.txt <<EOF
[binaries]
c = '$CC'
cpp = '$CXX'
ar = '$AR'
strip = '$host-strip'
windres = '$host-windres'
pkgconfig = 'pkg-config'
[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  rm -rf _win64
  meson setup _win64 --cross-file _cross.txt --prefix="$prefix" --libdir=lib --buildtype=release \
    -Denable_tools=false -Denable_tests=false -Ddefault_library=shared
  ninja -C _win64 -j "$jobs" install
}

# libyuv, with which libavif converts between RGB and YUV (and libaom scales), as in Debian's
# builds: without it their results differ from Linux's.
build_libyuv() {
  cmake_compile . -DTEST=OFF
  # Its install rules name the two programs without the .exe that Windows programs have.
  cp _win64/yuvconvert.exe _win64/yuvconvert
  cp _win64/yuvconstants.exe _win64/yuvconstants
  cmake --install _win64
  # ... and install no import library of the DLL.
  cp _win64/libyuv.dll.a "$prefix/lib/"
}

# libaom, the AV1 encoder that libavif writes AVIF files with (dav1d decodes them), as Debian's
# libavif does.
# Debian's patch links it with the system's libyuv by name alone, its headers under
# CMAKE_INCLUDE_PATH.
build_aom() {
  cmake_build . -DCMAKE_INCLUDE_PATH="$prefix/include" -DCMAKE_SHARED_LINKER_FLAGS="-L$prefix/lib" \
    -DCMAKE_EXE_LINKER_FLAGS="-L$prefix/lib" -DENABLE_DOCS=OFF -DENABLE_EXAMPLES=OFF -DENABLE_TESTS=OFF -DENABLE_TESTDATA=OFF \
    -DENABLE_TOOLS=OFF -DCONFIG_AV1_DECODER=0
}

build_libavif() {
  cmake_build . -DAVIF_CODEC_DAV1D=ON -DAVIF_CODEC_AOM=ON -DAVIF_CODEC_AOM_DECODE=OFF \
    -DAVIF_ENABLE_WERROR=OFF -DAVIF_BUILD_APPS=OFF
}

build_libde265() {
  cmake_build . -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF
}

build_libheif() {
  cmake_build . -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_X265=OFF -DWITH_DAV1D=OFF \
    -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF \
    -DWITH_EXAMPLES=OFF -DENABLE_PLUGIN_LOADING=OFF -DWITH_GDK_PIXBUF=OFF
}

build_jpeg_xl() {
  cmake_build . -DJPEGXL_FORCE_SYSTEM_BROTLI=ON -DJPEGXL_FORCE_SYSTEM_HWY=ON \
    -DJPEGXL_FORCE_SYSTEM_LCMS2=ON -DJPEGXL_ENABLE_TOOLS=OFF -DJPEGXL_ENABLE_EXAMPLES=OFF \
    -DJPEGXL_ENABLE_BENCHMARK=OFF -DJPEGXL_ENABLE_MANPAGES=OFF -DJPEGXL_ENABLE_SJPEG=OFF \
    -DJPEGXL_ENABLE_OPENEXR=OFF -DJPEGXL_ENABLE_SKCMS=OFF -DJPEGXL_ENABLE_JNI=OFF \
    -DJPEGXL_ENABLE_VIEWERS=OFF -DJPEGXL_ENABLE_PLUGINS=OFF -DJPEGXL_ENABLE_DOXYGEN=OFF \
    -DJPEGXL_ENABLE_TRANSCODE_JPEG=ON -DJPEGXL_STATIC=OFF -DJPEGXL_BUNDLE_LIBPNG=OFF
}

ensure_deb_src
started_all=$SECONDS
build zlib zlib build_zlib
build libdeflate libdeflate build_libdeflate
build libpng libpng1.6 build_libpng
build libjpeg-turbo libjpeg-turbo build_libjpeg_turbo
build giflib giflib build_giflib
build libwebp libwebp build_libwebp
build lcms2 lcms2 build_lcms2
build tiff tiff build_tiff
build highway highway build_highway
build dav1d dav1d build_dav1d
build libyuv libyuv build_libyuv
build aom aom build_aom
build libavif libavif build_libavif
build libde265 libde265 build_libde265
build libheif libheif build_libheif
build brotli brotli build_brotli
build jpeg-xl jpeg-xl build_jpeg_xl
log "prefix $prefix ready in $((SECONDS - started_all)) s"
