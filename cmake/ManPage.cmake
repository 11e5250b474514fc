# Makes one gzipped man page, at build time:
#   cmake -DOUTPUT=page.1.gz -DGZIP=gzip -DVERSION=v -DWRITTEN=page.1 -DDATADIR=dir
#         -P ManPage.cmake
#   cmake -DOUTPUT=page.1.gz -DGZIP=gzip -DVERSION=v -DPROGRAM=path -DHELP2MAN=help2man
#         -DNAME=name -DSUMMARY="one line" -P ManPage.cmake
# A written page has @VERSION@ and @DATADIR@ (the installed data folder) filled in.
# Otherwise help2man reads the program's --help and --version (the project's version when
# the program does not answer --version). A program that does not answer --help gets a page
# of its summary and what it printed, and a note in the build's output, rather than a
# failed build.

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

if(WRITTEN)
  file(READ ${WRITTEN} text)
  string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
  string(REPLACE "@DATADIR@" "${DATADIR}" text "${text}")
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
    execute_process(COMMAND ${HELP2MAN} --no-info "--name=${SUMMARY}" ${version_option}
      --output=${page} ${PROGRAM} RESULT_VARIABLE status TIMEOUT 60)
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
