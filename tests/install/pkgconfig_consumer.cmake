# Compiles tests/install/consumer/consumer.cpp with nothing but the compiler and the flags
# pkg-config gives for the installed lumo-sensor, and runs it; and a header that includes the
# toolkit's with the flags for all of lumo.
cmake_policy(VERSION 3.18)

if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is missing (Debian package pkg-config)")
endif()
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/lib/pkgconfig)

function(run what out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
    ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${output}\n${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

run("pkg-config lumo-sensor" flags ${PKG_CONFIG} --cflags --libs lumo-sensor)
message("pkg-config --cflags --libs lumo-sensor: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
# Shared libraries (LUMO_SHARED) are found at run time where they were installed.
run("pkg-config --variable=libdir" libdir ${PKG_CONFIG} --variable=libdir lumo-sensor)
list(APPEND flags -Wl,-rpath,${libdir})
set(program ${WORK}/pkgconfig_consumer)
file(REMOVE ${program})
# Without the compiler's link-time plugin, as a linker that cannot read this compiler's
# bytecode would link: the installed libraries must hold machine code.
run("compiling the consumer" ignored ${CXX} -std=c++17 -O1 -fno-use-linker-plugin
  ${SOURCE}/tests/install/consumer/consumer.cpp -o ${program} ${flags})
run("the consumer" output ${program})
message("${output}")

# A header that includes the toolkit's compiles with what pkg-config gives for all of lumo:
# those headers ask for position independent code.
run("pkg-config lumo" all_flags ${PKG_CONFIG} --cflags lumo)
separate_arguments(all_flags UNIX_COMMAND "${all_flags}")
file(WRITE ${WORK}/toolkit_header.cpp "#include <lumo/system/text_conversion.h>\nint main() {}\n")
run("compiling a header that includes the toolkit's" ignored ${CXX} -std=c++17 -fsyntax-only
  ${WORK}/toolkit_header.cpp ${all_flags})
