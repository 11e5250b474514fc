# The installed man pages: each one's SEE ALSO names every other installed program; a
# program with subcommands has a section for each of them in its page, holding every option
# of the subcommand's own --help; and man formats every page without a warning (as lintian
# does it).
cmake_policy(VERSION 3.18)

if(NOT MAN)
  message(FATAL_ERROR "man is missing (Debian package man-db)")
endif()
file(GLOB programs RELATIVE ${PREFIX}/bin ${PREFIX}/bin/*)
set(faults "")

function(page_text program out)
  set(page ${PREFIX}/share/man/man1/${program}.1.gz)
  execute_process(COMMAND gzip -dc ${page} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${page}")
  endif()
  # The page's words as typed: \- is a dash.
  string(REPLACE "\\-" "-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

foreach(program IN LISTS programs)
  page_text(${program} text)
  string(REGEX MATCH "\n\\.SH \"?SEE ALSO\"?\n[^\n]*(\n[^.][^\n]*|\n\\.BR[^\n]*)*" see_also "${text}")
  foreach(other IN LISTS programs)
    if(NOT other STREQUAL program AND NOT see_also MATCHES "\n\\.BR ${other} \\(1\\)")
      list(APPEND faults "${program}.1: SEE ALSO does not name ${other}")
    endif()
  endforeach()

  execute_process(COMMAND env LC_ALL=C.UTF-8 MANWIDTH=80 ${MAN} --warnings -E UTF-8 -l -Tutf8
    -Z ${PREFIX}/share/man/man1/${program}.1.gz
    OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR warnings)
    list(APPEND faults "${program}.1: man warns:\n${warnings}")
  endif()

  # The subcommands, as the program's --help lists them.
  execute_process(COMMAND ${PREFIX}/bin/${program} --help OUTPUT_VARIABLE help
    ERROR_QUIET RESULT_VARIABLE status TIMEOUT 20)
  if(NOT status EQUAL 0 OR NOT help MATCHES "\nSubcommands:\n(([ ][^\n]*\n?)+)")
    continue()
  endif()
  string(REGEX MATCHALL "(^|\n)  [a-z][a-z0-9-]*" subcommands "${CMAKE_MATCH_1}")
  foreach(subcommand IN LISTS subcommands)
    string(STRIP "${subcommand}" subcommand)
    set(heading ".SS \"${program} ${subcommand}\"")
    string(FIND "${text}" "${heading}\n" start)
    if(start EQUAL -1)
      list(APPEND faults "${program}.1: no section for ${subcommand}")
      continue()
    endif()
    string(SUBSTRING "${text}" ${start} -1 section)
    string(LENGTH "${heading}" skip)
    string(SUBSTRING "${section}" ${skip} -1 section)
    string(REGEX REPLACE "\n\\.S[SH] .*" "" section "${section}")
    execute_process(COMMAND ${PREFIX}/bin/${program} ${subcommand} --help
      OUTPUT_VARIABLE sub_help ERROR_QUIET TIMEOUT 20)
    string(REGEX MATCHALL "\n  (-[a-z],)?--[a-z][a-z-]*" options "${sub_help}")
    foreach(option IN LISTS options)
      string(STRIP "${option}" option)
      string(REGEX REPLACE "^-[a-z]," "" option "${option}")
      if(NOT option STREQUAL "--help" AND NOT section MATCHES "\n\\.TP\n[^\n]*${option}")
        list(APPEND faults "${program}.1: the section of ${subcommand} has no ${option}")
      endif()
    endforeach()
    message("${program} ${subcommand}: its section holds its options")
  endforeach()
endforeach()
if(faults)
  string(REPLACE ";" "\n" faults "${faults}")
  message(FATAL_ERROR "${faults}")
endif()
