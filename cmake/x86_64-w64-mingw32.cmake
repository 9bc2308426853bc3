# Builds for 64-bit Windows with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64-posix: the
# variant with POSIX threads, whose std::thread the worker threads use), against the codecs that
# scripts/windows/build-prefix.sh cross-builds from Debian's source packages into a prefix:
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
#
# The prefix is /var/cache/vesmarin/win64/prefix unless VESMARIN_WIN64_PREFIX (a cache variable or
# an environment variable of that name) names another. The same file builds the codecs themselves.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

if(NOT VESMARIN_WIN64_PREFIX)
  if(DEFINED ENV{VESMARIN_WIN64_PREFIX})
    set(VESMARIN_WIN64_PREFIX "$ENV{VESMARIN_WIN64_PREFIX}")
  else()
    set(VESMARIN_WIN64_PREFIX /var/cache/vesmarin/win64/prefix)
  endif()
endif()
# try_compile() projects read this file again: they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VESMARIN_WIN64_PREFIX)

# Headers and libraries from the MinGW-w64 runtime and the prefix only, programs from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${VESMARIN_WIN64_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's files, so that every codec found is a Windows one.
set(ENV{PKG_CONFIG_LIBDIR}
    "${VESMARIN_WIN64_PREFIX}/lib/pkgconfig:${VESMARIN_WIN64_PREFIX}/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

# The programs built here are Windows programs: CMake runs them (GoogleTest's discovery) under Wine.
find_program(VESMARIN_WINE64 NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VESMARIN_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VESMARIN_WINE64}")
endif()
