# What `cmake --install` and the Debian package put on a machine: the package library where the
# REXX interpreter finds it without LD_LIBRARY_PATH, and the reference with its pictures and the
# example procedures under share/doc/vesmarin. The static layer libraries, the tests and the
# benchmarks are never installed.
include(GNUInstallDirs)

# Regina loads `RxFuncAdd` modules with dlopen("libNAME.so"), which searches LD_LIBRARY_PATH, the
# loader's cache and the system library directories. The library directory therefore follows the
# prefix given when installing (`cmake --install build --prefix /usr` must land in Debian's
# multiarch directory, as GNUInstallDirs would have chosen for a tree configured with that prefix),
# unless CMAKE_INSTALL_LIBDIR was set to something other than one of its defaults.
set(vesmarin_multiarch_libdir "")
if(CMAKE_LIBRARY_ARCHITECTURE AND EXISTS "/etc/debian_version")
  set(vesmarin_multiarch_libdir "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
endif()
if(CMAKE_INSTALL_LIBDIR STREQUAL "lib" OR CMAKE_INSTALL_LIBDIR STREQUAL vesmarin_multiarch_libdir)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/?$\" AND NOT \"${vesmarin_multiarch_libdir}\" STREQUAL \"\")
      set(VESMARIN_INSTALL_LIBDIR \"${vesmarin_multiarch_libdir}\")
    else()
      set(VESMARIN_INSTALL_LIBDIR lib)
    endif()")
else()
  install(CODE "set(VESMARIN_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")")
endif()

# A loadable module, not something to execute: read-only like every shared library on Debian.
install(TARGETS vesmarin
        LIBRARY DESTINATION "\${VESMARIN_INSTALL_LIBDIR}"
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# A library new to a directory that is only in the loader's cache (/usr/local/lib on Debian) is found
# only once the cache is rebuilt. Installing into a staging root (DESTDIR, as packaging does) leaves
# the cache alone; ldconfig fails harmlessly when not run as root.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    execute_process(COMMAND ldconfig RESULT_VARIABLE ldconfig_failed OUTPUT_QUIET ERROR_QUIET)
  endif()
]])

install(FILES docs/reference.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(DIRECTORY docs/kernels docs/thumbnails DESTINATION "${CMAKE_INSTALL_DOCDIR}"
        FILES_MATCHING PATTERN "*.png")
# The procedures keep their executable bit, so that they run as commands.
install(DIRECTORY examples/ DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples" USE_SOURCE_PERMISSIONS
        FILES_MATCHING PATTERN "*.rexx" PATTERN "*.sh" PATTERN "*.jpg")

include("${CMAKE_CURRENT_LIST_DIR}/Package.cmake")
