# Compiles tests/install/consumer's programs with nothing but the compiler and the flags
# pkg-config gives for the installed lumo-sensor and lumo-log, and runs them; and, where the
# parts on Qt are installed, a header that includes the toolkit's with the flags for all of
# lumo. -DSYSROOT= names the root a package was unpacked into, whose files say /usr.
#   -DPREFIX=installed tree -DWORK=folder -DSOURCE=the project -DPKG_CONFIG= -DCXX=
cmake_policy(VERSION 3.18)

if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is missing (Debian package pkg-config)")
endif()
file(GLOB_RECURSE pc_files ${PREFIX}/lib/*.pc)
list(FILTER pc_files INCLUDE REGEX "/lumo-sensor\\.pc$")
if(NOT pc_files)
  message(FATAL_ERROR "no lumo-sensor.pc in ${PREFIX}/lib")
endif()
get_filename_component(pc_folder "${pc_files}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_folder})  # before the machine's own
if(SYSROOT)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${SYSROOT})
endif()

function(run what out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
    ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${output}\n${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# Shared libraries (LUMO_SHARED) are found at run time where they were installed.
run("pkg-config --variable=libdir" libdir ${PKG_CONFIG} --variable=libdir lumo-sensor)
file(MAKE_DIRECTORY ${WORK})
foreach(program consumer:lumo-sensor log_dump:lumo-log)
  string(REPLACE ":" ";" program "${program}")
  list(GET program 0 name)
  list(GET program 1 module)
  run("pkg-config ${module}" flags ${PKG_CONFIG} --cflags --libs ${module})
  message("pkg-config --cflags --libs ${module}: ${flags}")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(APPEND flags -Wl,-rpath,${libdir})
  set(built ${WORK}/pkgconfig_${name})
  file(REMOVE ${built})
  # Without the compiler's link-time plugin, as a linker that cannot read this compiler's
  # bytecode would link: the installed libraries must hold machine code.
  run("compiling ${name}" ignored ${CXX} -std=c++17 -O1 -fno-use-linker-plugin
    ${SOURCE}/tests/install/consumer/${name}.cpp -o ${built} ${flags})
endforeach()
run("the consumer" output ${WORK}/pkgconfig_consumer)
message("${output}")
run("log_dump" output ${WORK}/pkgconfig_log_dump ${SOURCE}/samples/single-shot.log)
file(READ ${SOURCE}/samples/single-shot.decoded expected)
if(NOT "${output}\n" STREQUAL expected)
  message(FATAL_ERROR "log_dump built with pkg-config decoded single-shot.log otherwise than "
    "single-shot.decoded says")
endif()

# A header that includes the toolkit's compiles with what pkg-config gives for all of lumo:
# those headers ask for position independent code.
if(NOT EXISTS ${pc_folder}/lumo.pc)
  message("lumo.pc is not installed here (the parts on Qt are not): no toolkit header tried")
  return()
endif()
run("pkg-config lumo" all_flags ${PKG_CONFIG} --cflags lumo)
separate_arguments(all_flags UNIX_COMMAND "${all_flags}")
file(WRITE ${WORK}/toolkit_header.cpp "#include <lumo/system/text_conversion.h>\nint main() {}\n")
run("compiling a header that includes the toolkit's" ignored ${CXX} -std=c++17 -fsyntax-only
  ${WORK}/toolkit_header.cpp ${all_flags})
