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

function(vesmarin_loaded_on_use target module soname_macro)
  string(MAKE_C_IDENTIFIER "vesmarin_on_use_${module}" prefix)
  pkg_check_modules(${prefix} REQUIRED ${module})
  list(GET ${prefix}_LINK_LIBRARIES 0 library)
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${library}" OUTPUT_VARIABLE dynamic_section
                  RESULT_VARIABLE failed)
  if(failed OR NOT dynamic_section MATCHES "SONAME +([^\n]+)")
    message(FATAL_ERROR "no soname in ${library}, the library of ${module}")
  endif()
  set(soname "${CMAKE_MATCH_1}")
  target_include_directories(${target} SYSTEM PRIVATE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE ${${prefix}_CFLAGS_OTHER})
  target_compile_definitions(${target} PRIVATE ${soname_macro}="${soname}")
  set_property(GLOBAL APPEND PROPERTY VESMARIN_LOADED_ON_USE_SONAMES "${soname}")
  file(REAL_PATH "${library}" real_library)
  set_property(GLOBAL APPEND PROPERTY VESMARIN_LOADED_ON_USE_FILES "${real_library}")
  if(VESMARIN_DPKG)
    vesmarin_debian_package_of("${library}" package)
    set_property(GLOBAL APPEND PROPERTY VESMARIN_LOADED_ON_USE_PACKAGES "${package}")
  endif()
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
