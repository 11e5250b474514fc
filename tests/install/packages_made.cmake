# Makes the Debian packages of the build with cpack, into WORK/packages, as scripts/package
# does from a tree of its own.
cmake_policy(VERSION 3.18)

set(packages ${WORK}/packages)
file(REMOVE_RECURSE ${packages})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${packages}
  --config ${BUILD}/CPackConfig.cmake
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB made RELATIVE ${packages} ${packages}/*.deb ${packages}/*.ddeb)
message("made: ${made}")
