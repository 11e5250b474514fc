# Debian's hardening flags for every optimised build that is not instrumented: the programs
# read logs and serial input that nobody vouches for. The flags are dpkg-buildflags' own
# (hardening=+all: the stack protector, _FORTIFY_SOURCE, format-string checks, relocations
# made read-only and bound at start), less what is not hardening (-g, -O2, the paths it maps
# for reproducible builds), so they follow Debian's choice as it changes. A flag the build
# was already given (a package build exports all of dpkg-buildflags' flags) is not added
# again. Without dpkg-buildflags (not a Debian system) nothing is added.
if(RIMO_SANITIZE OR RIMO_FUZZ OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(_rimo_hardening_default OFF)  # _FORTIFY_SOURCE needs optimisation
else()
  set(_rimo_hardening_default ON)
endif()
option(RIMO_HARDENING "Build with Debian's hardening flags (from dpkg-buildflags)"
  ${_rimo_hardening_default})

function(_rimo_hardening_flags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
    ${RIMO_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags INCLUDE REGEX
    "^-(D_FORTIFY_SOURCE=|U_FORTIFY_SOURCE|fstack-|fcf-protection|mbranch-protection|Wformat|Werror=format|Wl,-z,)")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

if(RIMO_HARDENING)
  find_program(RIMO_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT RIMO_DPKG_BUILDFLAGS)
    message(STATUS "Hardening: no dpkg-buildflags here, so no hardening flags")
    return()
  endif()
  _rimo_hardening_flags(CPPFLAGS cppflags)
  _rimo_hardening_flags(CXXFLAGS cxxflags)
  _rimo_hardening_flags(LDFLAGS ldflags)
  set(compile "")
  foreach(flag IN LISTS cppflags cxxflags)
    string(FIND " ${CMAKE_CXX_FLAGS} " " ${flag} " at)
    if(at EQUAL -1 AND NOT flag IN_LIST compile)
      list(APPEND compile ${flag})
    endif()
  endforeach()
  set(link "")
  foreach(flag IN LISTS ldflags)
    string(FIND " ${CMAKE_EXE_LINKER_FLAGS} " " ${flag} " at)
    if(at EQUAL -1)
      list(APPEND link ${flag})
    endif()
  endforeach()
  add_compile_options(${compile})
  add_link_options(${link})
  string(REPLACE ";" " " shown "${compile};${link}")
  message(STATUS "Hardening: ${shown}")
endif()
