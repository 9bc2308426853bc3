# The Debian package, built by `cpack` in a configured and built tree (scripts/package.sh):
# vesmarin_<version>_<arch>.deb with what the install rules put under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesmarin)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(VESMARIN_PACKAGE_CONTACT "Vesmarin maintainers <maintainers@vesmarin.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${VESMARIN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "REXX functions that resize and capture images")
set(CPACK_PACKAGE_DESCRIPTION
  "libvesmarin.so is an external function package for the Regina REXX interpreter. After\n\
RxFuncAdd and tiloLoadFuncs a REXX procedure can resize an image file into another one\n\
(nearest neighbour or ten resampling filters, converting between BMP, PNG, JPEG, TIFF, GIF,\n\
PBM/PGM/PPM, Targa and WebP), capture the X desktop, a window or a rectangle into an image\n\
file, and ask for the package's version.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vesmarin_<version>_<arch>.deb
# A cross build (cmake/aarch64-linux-gnu.cmake) is packaged for the architecture it was built for,
# not for this machine's.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -t "${CMAKE_LIBRARY_ARCHITECTURE}" -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

# The libraries the binary links come from dpkg-shlibdeps, not from a list kept by hand. The
# interpreter is not among them (the library links only its API library), and the package does
# nothing without it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Nor are the libraries the package opens on first use (cmake/LoadedOnUse.cmake): the binary does
# not name them, yet HEIF, AVIF, JPEG XL, the portal and the vector scalers need them, so they are
# dependencies too. Unversioned: the package checks at run time that each function it calls is
# there, and the soname in the package's name fixes the interface.
get_property(vesmarin_loaded_on_use_packages GLOBAL PROPERTY VESMARIN_LOADED_ON_USE_PACKAGES)
list(REMOVE_DUPLICATES vesmarin_loaded_on_use_packages)
list(PREPEND vesmarin_loaded_on_use_packages regina-rexx)
list(JOIN vesmarin_loaded_on_use_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

# Installed as the system installs its own packages: under /usr, through DESTDIR staging, so that the
# install rules see the real prefix and choose the multiarch library directory.
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

include(CPack)
