# Builds and runs tests/install/consumer against the installed lumo through its CMake
# package alone: the project's own tree is not on any path. The consumer's log_dump decodes
# a sample log as the player does, line for line as its .decoded file says.
#   -DPREFIX=installed tree -DWORK=folder -DSOURCE=the project -DGENERATOR= -DCXX=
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

set(sample ${SOURCE}/samples/single-shot)
execute_process(COMMAND ${tree}/log_dump ${sample}.log OUTPUT_FILE ${tree}/dumped
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "log_dump ${sample}.log ended with ${status}")
endif()
file(SHA256 ${tree}/dumped dumped)
file(SHA256 ${sample}.decoded expected)
if(NOT dumped STREQUAL expected)
  message(FATAL_ERROR "log_dump decoded ${sample}.log otherwise than ${sample}.decoded says "
    "(see ${tree}/dumped)")
endif()
message("log_dump: ${sample}.log decoded as ${sample}.decoded says")
