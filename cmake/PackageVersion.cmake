# RIMO_PACKAGE_VERSION: the project's version and the commit the tree was configured at,
# <version>+git<commit date>.<short hash> (0.1+git20270102.614c0b5), so that packages of
# two commits tell themselves apart and sort by the commit's date; just the project's
# version outside a git checkout. RIMO_PACKAGE_DATE: the commit's time as a changelog
# gives it (RFC 2822), or the time of configuring outside a checkout; RIMO_PACKAGE_DAY its
# day (2027-01-02); RIMO_PACKAGE_EPOCH the same in seconds, for SOURCE_DATE_EPOCH. Read when the tree is configured:
# scripts/package configures its tree every time.
find_package(Git QUIET)
set(RIMO_PACKAGE_VERSION ${PROJECT_VERSION})
set(RIMO_PACKAGE_COMMIT "")
string(TIMESTAMP RIMO_PACKAGE_EPOCH "%s" UTC)
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1
    "--format=%ct %h" RESULT_VARIABLE _rimo_git_status OUTPUT_VARIABLE _rimo_git_commit
    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_rimo_git_status EQUAL 0 AND _rimo_git_commit MATCHES "^([0-9]+) ([0-9a-f]+)$")
    set(RIMO_PACKAGE_EPOCH ${CMAKE_MATCH_1})
    set(RIMO_PACKAGE_COMMIT ${CMAKE_MATCH_2})
  endif()
endif()
# The dates as UTC, in words that do not depend on the machine's language.
execute_process(COMMAND env LC_ALL=C TZ=UTC date -d @${RIMO_PACKAGE_EPOCH}
  "+%Y%m%d|%Y-%m-%d|%a, %d %b %Y %H:%M:%S +0000"
  OUTPUT_VARIABLE _rimo_dates OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rimo_date_status)
if(NOT _rimo_date_status EQUAL 0 OR NOT _rimo_dates MATCHES "^([0-9]+)\\|([-0-9]+)\\|(.+)$")
  message(FATAL_ERROR "date could not tell the time ${RIMO_PACKAGE_EPOCH}")
endif()
set(_rimo_compact_day "${CMAKE_MATCH_1}")
set(RIMO_PACKAGE_DAY "${CMAKE_MATCH_2}")
set(RIMO_PACKAGE_DATE "${CMAKE_MATCH_3}")
if(RIMO_PACKAGE_COMMIT)
  set(RIMO_PACKAGE_VERSION ${PROJECT_VERSION}+git${_rimo_compact_day}.${RIMO_PACKAGE_COMMIT})
  set(RIMO_PACKAGE_ORIGIN "commit ${RIMO_PACKAGE_COMMIT}")
else()
  set(RIMO_PACKAGE_ORIGIN "a source tree outside version control")
endif()
