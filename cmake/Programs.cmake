# rimo_install_program(target [GUI] [COMPONENT name] SUMMARY "one line"): installs a program
# in bin/ and its man page in share/man/man1/, in the package's component (player unless
# named).
#
# The man page is <target>.1 beside the program's sources when there is one: GUI programs
# take no options, so theirs is always written (GUI without such a page stops the
# configuration). Otherwise help2man makes it at build time from the program's --help and,
# where the program answers it, --version; a program that does not answer --help yet gets a
# short page with what it printed instead, so the build goes on (cmake/ManPage.cmake).
# SUMMARY is the page's NAME line. Every page's SEE ALSO names the other programs; a
# program with subcommands has a section for each, with its options.

# Running the programs at build time makes no sense in instrumented or fuzzing trees.
if(RIMO_SANITIZE OR RIMO_FUZZ)
  set(_rimo_man_default OFF)
else()
  set(_rimo_man_default ON)
endif()
option(RIMO_MAN_PAGES "Make and install the programs' man pages (needs help2man)"
  ${_rimo_man_default})
if(RIMO_MAN_PAGES)
  find_program(RIMO_HELP2MAN help2man)
  find_program(RIMO_GZIP gzip)
  if(NOT RIMO_HELP2MAN OR NOT RIMO_GZIP)
    message(FATAL_ERROR "The man pages need help2man and gzip (scripts/setup installs "
      "them); configure with -DRIMO_MAN_PAGES=OFF to build without the pages.")
  endif()
endif()

# With shared lumo libraries, an installed program finds them beside it at any prefix.
if(LUMO_SHARED)
  file(RELATIVE_PATH _rimo_bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR}
    /prefix/${CMAKE_INSTALL_LIBDIR})
  set(_rimo_program_rpath "$ORIGIN/${_rimo_bin_to_lib}")
endif()

# Every installed program, one a line, for the SEE ALSO of each man page: written by
# rimo_finish_programs() once all are known.
set(RIMO_PROGRAM_LIST ${PROJECT_BINARY_DIR}/man/programs.list)

# The player's data: its catalogues and the sample logs, where its desktop entry starts it.
set(RIMO_PLAYER_DATADIR ${CMAKE_INSTALL_FULL_DATADIR}/rimo-player)

function(rimo_install_program target)
  cmake_parse_arguments(ARG "GUI" "SUMMARY;COMPONENT" "" ${ARGN})
  if(NOT ARG_SUMMARY)
    message(FATAL_ERROR "rimo_install_program(${target}): SUMMARY is missing")
  endif()
  if(NOT ARG_COMPONENT)
    set(ARG_COMPONENT player)
  endif()
  if(LUMO_SHARED)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${_rimo_program_rpath}")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${ARG_COMPONENT})
  set_property(GLOBAL APPEND PROPERTY RIMO_PROGRAMS ${target})

  set(written ${CMAKE_CURRENT_SOURCE_DIR}/${target}.1)
  if(ARG_GUI AND NOT EXISTS ${written})
    message(FATAL_ERROR "${target} takes no options, so its man page is written: "
      "${written} is missing")
  endif()
  if(NOT RIMO_MAN_PAGES)
    return()
  endif()

  set(page ${PROJECT_BINARY_DIR}/man/${target}.1.gz)
  set(arguments -DOUTPUT=${page} -DGZIP=${RIMO_GZIP} -DVERSION=${PROJECT_VERSION}
    -DNAME=${target} -DPROGRAMS=${RIMO_PROGRAM_LIST})
  if(EXISTS ${written})
    list(APPEND arguments -DWRITTEN=${written} -DDATADIR=${RIMO_PLAYER_DATADIR})
    set(depends ${written})
  else()
    list(APPEND arguments -DPROGRAM=$<TARGET_FILE:${target}> -DHELP2MAN=${RIMO_HELP2MAN}
      -DSUMMARY=${ARG_SUMMARY})
    set(depends ${target})
  endif()
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} ${arguments} -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${depends} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake ${RIMO_PROGRAM_LIST}
    COMMENT "Making the man page of ${target}" VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${ARG_COMPONENT})
endfunction()

# Call once, after every program has been installed.
function(rimo_finish_programs)
  get_property(programs GLOBAL PROPERTY RIMO_PROGRAMS)
  list(SORT programs)
  string(REPLACE ";" "\n" text "${programs}")
  file(WRITE ${RIMO_PROGRAM_LIST}.new "${text}\n")
  configure_file(${RIMO_PROGRAM_LIST}.new ${RIMO_PROGRAM_LIST} COPYONLY)  # kept when unchanged
endfunction()
