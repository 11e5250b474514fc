# Builds and runs tests/install/consumer against the installed lumo through its CMake
# package alone: the project's own tree is not on any path.
cmake_policy(VERSION 3.18)

set(tree ${WORK}/cmake_consumer)
file(REMOVE_RECURSE ${tree})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${output}")
  endif()
  message("${output}")
endfunction()

run("configuring the consumer" ${CMAKE_COMMAND} -S ${SOURCE}/tests/install/consumer
  -B ${tree} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${PREFIX}
  -DCMAKE_BUILD_TYPE=Release)
run("building the consumer" ${CMAKE_COMMAND} --build ${tree})
run("the consumer" ${tree}/consumer)
