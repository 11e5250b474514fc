# Run by cpack after its staging install (CPACK_PRE_BUILD_SCRIPTS), as Debian's dh_strip
# would: the static libraries of the packages lose their debug information, and those of
# every package the compiler's link-time bytecode, which only the compiler version that
# wrote it reads (the machine code beside it links with any); the archives of the debug
# packages, under lib/debug, keep their debug information. The programs lose the
# compiler's notes (.comment, .note); CPack itself moves their debug information into the
# -dbgsym package afterwards.
set(bytecode -R .gnu.lto_* -R .gnu.debuglto_* -N __gnu_lto_slim -N __gnu_lto_v1)
set(notes --remove-section=.comment --remove-section=.note)

function(strip_file file)
  execute_process(COMMAND objcopy ${ARGN} ${file} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy ${ARGN} ${file} failed: ${errors}")
  endif()
endfunction()

file(GLOB_RECURSE archives "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.a")
foreach(archive IN LISTS archives)
  if(archive MATCHES "/lib/debug/")
    strip_file(${archive} --enable-deterministic-archives ${bytecode})
  else()
    strip_file(${archive} --enable-deterministic-archives --strip-debug ${notes} ${bytecode})
  endif()
endforeach()

file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
foreach(program IN LISTS programs)
  strip_file(${program} ${notes})
endforeach()
