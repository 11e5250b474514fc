# Makes one gzipped man page, at build time:
#   cmake -DOUTPUT=page.1.gz -DGZIP=gzip -DVERSION=v -DPROGRAMS=list -DNAME=name
#         -DWRITTEN=page.1 -DDATADIR=dir -P ManPage.cmake
#   cmake -DOUTPUT=page.1.gz -DGZIP=gzip -DVERSION=v -DPROGRAMS=list -DNAME=name
#         -DPROGRAM=path -DHELP2MAN=help2man -DSUMMARY="one line" -P ManPage.cmake
# PROGRAMS is a file naming every installed program, one a line: the page's SEE ALSO names
# the others. A written page has @VERSION@, @DATADIR@ (the installed data folder) and
# @SEE_ALSO@ filled in. Otherwise help2man reads the program's --help and --version (the
# project's version when the program does not answer --version); a program with
# subcommands gets a section per subcommand from its own --help, with its options. A
# program that does not answer --help gets a page of its summary and what it printed, and a
# note in the build's output, rather than a failed build.

cmake_policy(VERSION 3.18)

get_filename_component(directory ${OUTPUT} DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" page ${OUTPUT})
file(MAKE_DIRECTORY ${directory})

# The same page on every machine, whatever its language.
set(ENV{LC_ALL} C)

function(escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# roff text: a backslash as \e, a dash as \- (a minus sign, as options need), and a line
# that begins with a dot or an apostrophe guarded so that it is not a request.
function(roff text out)
  escape("${text}" text)
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The SEE ALSO lines: every other installed program.
function(see_also out)
  file(STRINGS ${PROGRAMS} programs)
  list(REMOVE_ITEM programs ${NAME})
  list(SORT programs)
  list(TRANSFORM programs REPLACE "-" "\\\\-")
  list(TRANSFORM programs PREPEND ".BR ")
  list(TRANSFORM programs APPEND " (1)")
  string(REPLACE ";" ",\n" text "${programs}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The lines of a text as a list (its semicolons held as @SEMICOLON@ meanwhile).
function(lines_of text out)
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# help_items(text out): the items of a --help text as CLI11 writes them, each
# "<section>\t<name>\t<description>", for the sections Positionals and Options. An item is
# "  NAME  DESCRIPTION", or "  NAME" with the description on the next, deeper lines.
function(help_items text out)
  lines_of("${text}" lines)
  set(items "")
  set(section "")
  set(item "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Z][a-z]+):$")
      set(section ${CMAKE_MATCH_1})
    elseif(NOT section MATCHES "^(Positionals|Options)$" OR line STREQUAL "")
      set(section "")
    elseif(line MATCHES "^            +([^ ].*)$" AND item)
      set(more "${CMAKE_MATCH_1}")
      if(NOT item MATCHES "\t$")
        string(APPEND item " ")
      endif()
      string(APPEND item "${more}")
    elseif(line MATCHES "^  ([^ ].*)$")
      if(item)
        list(APPEND items "${item}")
      endif()
      set(rest "${CMAKE_MATCH_1}")
      string(FIND "${rest}" "  " at)
      if(at EQUAL -1)
        set(item "${section}\t${rest}\t")
      else()
        string(SUBSTRING "${rest}" 0 ${at} name)
        string(SUBSTRING "${rest}" ${at} -1 description)
        string(STRIP "${description}" description)
        set(item "${section}\t${name}\t${description}")
      endif()
      continue()
    endif()
    if(item AND NOT section)
      list(APPEND items "${item}")
      set(item "")
    endif()
  endforeach()
  if(item)
    list(APPEND items "${item}")
  endif()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

# The names listed under "Subcommands:" in a --help text.
function(help_subcommands text out)
  set(names "")
  if(text MATCHES "\nSubcommands:\n(([ ][^\n]*\n?)+)")
    string(REGEX MATCHALL "(^|\n)  [a-z][a-z0-9-]*" found "${CMAKE_MATCH_1}")
    foreach(name IN LISTS found)
      string(STRIP "${name}" name)
      list(APPEND names ${name})
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# A --help text without the blocks CLI11 did not write (a heading of the program's own with
# indented lines below it): the subcommands' sections tell all of that, and help2man would
# run such lines together into one paragraph.
function(help_without_own_blocks text out)
  lines_of("${text}" lines)
  set(kept "")
  set(dropping FALSE)
  list(LENGTH lines count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(GET lines ${index} line)
    if(dropping AND line MATCHES "^ ")
      continue()
    endif()
    set(dropping FALSE)
    math(EXPR next "${index} + 1")
    if(line MATCHES "^[^ ].*:$" AND NOT line MATCHES "^(Positionals|Options|Subcommands):$"
       AND next LESS count)
      list(GET lines ${next} following)
      if(following MATCHES "^ ")
        set(dropping TRUE)
        continue()
      endif()
    endif()
    list(APPEND kept "${line}")
  endforeach()
  string(REPLACE ";" "\n" text "${kept}")
  string(REPLACE "@SEMICOLON@" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The COMMANDS section: each subcommand's synopsis, what it does and its options.
function(commands_section subcommands out)
  set(text "")
  foreach(subcommand IN LISTS subcommands)
    execute_process(COMMAND ${PROGRAM} ${subcommand} --help RESULT_VARIABLE status
      OUTPUT_VARIABLE help ERROR_VARIABLE errors TIMEOUT 20)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${NAME} ${subcommand} --help failed: ${errors}")
    endif()
    string(REGEX MATCH "^[^\n]*" description "${help}")
    set(synopsis "")
    if(help MATCHES "\nUsage: [^ ]+ ${subcommand} ([^\n]*)")
      set(synopsis "${CMAKE_MATCH_1}")
    endif()
    roff("${NAME} ${subcommand}" heading)
    roff("${synopsis}" synopsis)
    roff("${description}" description)
    string(APPEND text ".SS \"${heading}\"\n.B ${heading}\n${synopsis}\n.PP\n${description}\n")
    help_items("${help}" items)
    foreach(item IN LISTS items)
      string(REPLACE "\t" ";" fields "${item}")
      list(GET fields 1 option)
      list(GET fields 2 explained)
      if(option MATCHES "^-h,--help$")
        continue()
      endif()
      string(REPLACE "@SEMICOLON@" ";" explained "${explained}")
      roff("${option}" option)
      roff("${explained}" explained)
      string(APPEND text ".TP\n\\fB${option}\\fR\n${explained}\n")
    endforeach()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

see_also(see_also_lines)
if(WRITTEN)
  file(READ ${WRITTEN} text)
  string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
  string(REPLACE "@DATADIR@" "${DATADIR}" text "${text}")
  string(REPLACE "@SEE_ALSO@" "${see_also_lines}" text "${text}")
  file(WRITE ${page} "${text}")
else()
  # Every run is bounded: a program that took --help for something else must not hold the
  # build.
  execute_process(COMMAND ${PROGRAM} --help RESULT_VARIABLE help_status
    OUTPUT_VARIABLE help_out ERROR_VARIABLE help_err TIMEOUT 20)
  if(help_status EQUAL 0 AND help_out)
    execute_process(COMMAND ${PROGRAM} --version RESULT_VARIABLE version_status
      OUTPUT_QUIET ERROR_QUIET TIMEOUT 20)
    set(version_option "")
    if(NOT version_status EQUAL 0)
      set(version_option "--version-string=${VERSION}")
    endif()
    # What help2man adds to its own reading of --help: the subcommands, and where to turn.
    set(extra "${directory}/${NAME}.h2m")
    set(reader ${PROGRAM})
    help_subcommands("${help_out}" subcommands)
    set(included "")
    if(subcommands)
      commands_section("${subcommands}" commands)
      string(APPEND included "[COMMANDS]\n${commands}")
      # help2man reads a --help without the program's own blocks, through a stand-in of
      # the same name that answers --version as the program does.
      help_without_own_blocks("${help_out}" reduced)
      set(reader ${directory}/help2man-${NAME}/${NAME})
      file(WRITE ${reader}.help "${reduced}")
      file(WRITE ${reader} "#!/bin/sh\nif [ \"$1\" = --help ]; then exec cat '${reader}.help'; fi\n"
        "exec '${PROGRAM}' \"$@\"\n")
      file(CHMOD ${reader} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    endif()
    string(APPEND included "[REPORTING BUGS]\nReport bugs to <bugs@rimo\\-player.invalid>.\n"
      "[SEE ALSO]\n${see_also_lines}\n")
    file(WRITE ${extra} "${included}")
    execute_process(COMMAND ${HELP2MAN} --no-info "--name=${SUMMARY}" ${version_option}
      --include=${extra} --output=${page} ${reader} RESULT_VARIABLE status TIMEOUT 60)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "help2man could not make the man page of ${NAME}")
    endif()
  else()
    message("note: ${NAME} does not answer --help yet; its man page holds what it printed")
    string(REPLACE "${PROGRAM}" "${NAME}" printed "${help_out}${help_err}")  # argv[0]
    escape("${printed}" printed)
    escape("${SUMMARY}" summary)
    file(WRITE ${page} ".TH ${NAME} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n"
      ".SH NAME\n${NAME} \\- ${summary}\n"
      ".SH DESCRIPTION\nWhat \\fB${NAME} \\-\\-help\\fR prints:\n.PP\n.nf\n${printed}\n.fi\n")
  endif()
endif()

execute_process(COMMAND ${GZIP} -9 -n -c ${page} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${page}")
endif()
