# Libraries that the package opens with dlopen() when a call first needs them, instead of linking
# them (platform/os/shared_library.h): a process that only loads the package does not pay for them.
#
#   vesmarin_loaded_on_use(TARGET MODULE SONAME_MACRO)
#
# gives TARGET the compile flags of the pkg-config MODULE (its headers, never its library) and the
# definition SONAME_MACRO="<soname>", the soname of the library that pkg-config names, so that the
# package opens the version it was built against. The sonames and the Debian packages that hold them
# are collected in the global properties VESMARIN_LOADED_ON_USE_SONAMES and
# VESMARIN_LOADED_ON_USE_PACKAGES (for the package's dependencies and their test), the files the
# sonames lead to in VESMARIN_LOADED_ON_USE_FILES (for the test without them).
find_program(VESMARIN_DPKG dpkg)
if(WIN32)
  find_program(VESMARIN_DLLTOOL NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool dlltool REQUIRED)
endif()

function(vesmarin_loaded_on_use target module soname_macro)
  string(MAKE_C_IDENTIFIER "vesmarin_on_use_${module}" prefix)
  pkg_check_modules(${prefix} REQUIRED ${module})
  list(GET ${prefix}_LINK_LIBRARIES 0 library)
  vesmarin_library_soname("${library}" soname)
  target_include_directories(${target} SYSTEM PRIVATE ${${prefix}_INCLUDE_DIRS})
  set(flags ${${prefix}_CFLAGS_OTHER})
  if(WIN32)
    # The package defines the library's functions itself (the forwarders), so its headers must
    # declare them as a static library's, not as imports from its DLL: the flags for static
    # linking (libjxl's *_STATIC_DEFINE), without the definitions by which libavif and Highway
    # import from their DLLs in every build.
    set(flags ${${prefix}_STATIC_CFLAGS_OTHER})
    list(REMOVE_ITEM flags -DAVIF_DLL -DHWY_SHARED_DEFINE)
  endif()
  target_compile_options(${target} PRIVATE ${flags})
  target_compile_definitions(${target} PRIVATE ${soname_macro}="${soname}")
  set_property(GLOBAL APPEND PROPERTY VESMARIN_LOADED_ON_USE_SONAMES "${soname}")
  file(REAL_PATH "${library}" real_library)
  set_property(GLOBAL APPEND PROPERTY VESMARIN_LOADED_ON_USE_FILES "${real_library}")
  if(VESMARIN_DPKG AND NOT WIN32)
    vesmarin_debian_package_of("${library}" package)
    set_property(GLOBAL APPEND PROPERTY VESMARIN_LOADED_ON_USE_PACKAGES "${package}")
  endif()
endfunction()

# The name under which the system's loader finds `library`: the soname of an ELF library; for
# Windows, the DLL that the import library (lib*.dll.a) names.
function(vesmarin_library_soname library out)
  if(WIN32)
    execute_process(COMMAND "${VESMARIN_DLLTOOL}" --identify "${library}" OUTPUT_VARIABLE dll
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed OR dll STREQUAL "")
      message(FATAL_ERROR "no DLL named by ${library}")
    endif()
    set(${out} "${dll}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${library}" OUTPUT_VARIABLE dynamic_section
                  RESULT_VARIABLE failed)
  if(failed OR NOT dynamic_section MATCHES "SONAME +([^\n]+)")
    message(FATAL_ERROR "no soname in ${library}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# The Debian package that holds `library`: dpkg knows a file under the name its package gave it,
# which on a merged /usr may be /lib/... for a file found under /usr/lib/....
function(vesmarin_debian_package_of library out)
  file(REAL_PATH "${library}" real_library)
  string(REGEX REPLACE "^/usr" "" unmerged_library "${real_library}")
  foreach(candidate "${real_library}" "${unmerged_library}")
    execute_process(COMMAND "${VESMARIN_DPKG}" -S "${candidate}" OUTPUT_VARIABLE owner
                    ERROR_QUIET RESULT_VARIABLE unowned)
    if(NOT unowned AND owner MATCHES "^([^:,]+)")
      set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no Debian package holds ${library}")
endfunction()
