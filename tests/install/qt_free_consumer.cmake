# liblumo-dev alone, unpacked into a root of its own, serves a consumer of the sensor and of
# the log decoder with CMake and with pkg-config: no Qt header or library is on any path it
# gives. find_package(lumo) without components finds what it holds, and asks for the scan
# view say that component is not installed.
cmake_policy(VERSION 3.18)

file(GLOB deb ${PACKAGES}/liblumo-dev_*.deb)
list(LENGTH deb count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "not one liblumo-dev package in ${PACKAGES}: ${deb}")
endif()
set(work ${WORK}/qt_free)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/root)
execute_process(COMMAND dpkg-deb --extract ${deb} ${work}/root RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb cannot unpack ${deb}")
endif()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  message("${output}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed")
  endif()
endfunction()
set(common -DSOURCE=${SOURCE} -DPREFIX=${work}/root/usr -DWORK=${work} -DCXX=${CXX})
run("the consumer built with CMake" ${CMAKE_COMMAND} ${common} -DGENERATOR=${GENERATOR}
  -P ${CMAKE_CURRENT_LIST_DIR}/cmake_consumer.cmake)
run("the consumer built with pkg-config" ${CMAKE_COMMAND} ${common} -DPKG_CONFIG=${PKG_CONFIG}
  -DSYSROOT=${work}/root -P ${CMAKE_CURRENT_LIST_DIR}/pkgconfig_consumer.cmake)

# What find_package(lumo) finds there, with no components and with the view.
set(candidates "lumo::sensor\\;lumo::log\\;lumo::view\\;lumo::system_text\\;Qt5::Core\\;Qt6::Core")
foreach(wanted "" "COMPONENTS\\;view")
  file(REMOVE_RECURSE ${work}/probe)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/install/lumo_probe
    -B ${work}/probe -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${work}/root/usr -DWANTED=${wanted} -DCANDIDATES=${candidates}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(wanted STREQUAL "")
    if(NOT status EQUAL 0 OR NOT output MATCHES "defined: lumo::sensor;lumo::log\n")
      message(FATAL_ERROR "find_package(lumo) on liblumo-dev alone:\n${output}")
    endif()
  elseif(status EQUAL 0 OR NOT output MATCHES "component \"view\" is not installed")
    message(FATAL_ERROR "find_package(lumo COMPONENTS view) on liblumo-dev alone:\n${output}")
  endif()
endforeach()
message("find_package(lumo) finds what liblumo-dev holds and names the view as not installed")
