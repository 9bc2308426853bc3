# What the Windows build (cmake/x86_64-w64-mingw32.cmake) sets for every target, and the package
# DLL's own settings.
#
# The Windows headers without their rarely used parts and without the min and max macros that
# collide with the standard library's; the wide-character API by default; Windows 10 and later.
# MinGW-w64's own printf family, so that %zu and %lld format as the C standard says (the system
# C library's do not), and 64-bit file offsets.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00
                        __USE_MINGW_ANSI_STDIO=1 VESMARIN_PRINTF_DIALECT=gnu_printf
                        _FILE_OFFSET_BITS=64)

# The codecs' headers and import libraries in the prefix, for giflib, which has no pkg-config file.
include_directories(SYSTEM "${VESMARIN_WIN64_PREFIX}/include")
link_directories("${VESMARIN_WIN64_PREFIX}/lib")

# The platform layers read and write image files through POSIX descriptors; the C library of
# Windows has them, with the differences that platform/os/windows_posix.h makes up for, which is
# included ahead of every source of the image-file library, its helpers and the window layer.
function(vesmarin_windows_posix target)
  target_compile_options(${target} PRIVATE
    "SHELL:-include ${PROJECT_SOURCE_DIR}/platform/os/windows_posix.h")
endfunction()

# vesmarin.dll: no "lib" in front of the name (the interpreters load MODULE.dll), exactly the
# five entry points of rexx/vesmarin.def exported, and the C and C++ runtimes of the compiler
# linked in, so that the package needs no compiler DLL beside it but the thread library's.
function(vesmarin_windows_package target)
  target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/rexx/vesmarin.def")
  target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  # The DLLs opened on first use, for the package (scripts/windows/package.sh), which packs them
  # with those the DLL links.
  get_property(on_use GLOBAL PROPERTY VESMARIN_LOADED_ON_USE_SONAMES)
  list(REMOVE_DUPLICATES on_use)
  set(VESMARIN_LOADED_ON_USE_DLLS "${on_use}" CACHE INTERNAL "")
endfunction()
