# The Debian package, built by `cpack` in a configured and built tree (scripts/package.sh):
# vesmarin_<version>_amd64.deb with what the install rules put under /usr.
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

# The libraries the binary links come from dpkg-shlibdeps, not from a list kept by hand. The
# interpreter is not among them (the library links only its API library), and the package does
# nothing without it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS regina-rexx)

# Installed as the system installs its own packages: under /usr, through DESTDIR staging, so that the
# install rules see the real prefix and choose the multiarch library directory.
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

include(CPack)
