# Builds for arm64 Debian with Debian's cross compiler (crossbuild-essential-arm64) and the arm64
# libraries of a multiarch system (dpkg --add-architecture arm64, then the -dev packages as
# libpng-dev:arm64 and so on):
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# Regina's packages cannot be installed for another architecture beside this machine's (they have
# no Multi-Arch field): unpack libregina3-dev:arm64 somewhere and name its header directory and
# library with REGINA_INCLUDE_DIR and REGINA_LIBRARY (scripts/test-arm64.sh does).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers come from the arm64 multiarch directories, programs from this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config reads only the arm64 libraries' files, so that the libraries opened on first use
# (cmake/LoadedOnUse.cmake) have the sonames and Debian packages of arm64.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")

# The tests' programs are arm64 ones: GoogleTest's discovery runs them under qemu-user where it is
# installed (qemu-user-static; the arm64 C library must be there too, as in a multiarch system).
find_program(VESMARIN_QEMU_AARCH64 qemu-aarch64-static)
if(VESMARIN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VESMARIN_QEMU_AARCH64}")
endif()
