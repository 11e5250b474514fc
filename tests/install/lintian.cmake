# lintian finds no error in the packages of PACKAGES (it reads the overrides they install);
# the warnings it gives are shown. Used by the install tests and by scripts/check-package.
cmake_policy(VERSION 3.18)

if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is missing (Debian package lintian)")
endif()
file(GLOB debs ${PACKAGES}/*.deb ${PACKAGES}/*.ddeb)
if(NOT debs)
  message(FATAL_ERROR "no package in ${PACKAGES}")
endif()
execute_process(COMMAND ${LINTIAN} --tag-display-limit 0 ${debs}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 280)
message("${output}")
string(REGEX MATCHALL "(^|\n)E: [^\n]+" found "${output}")
if(found OR status GREATER 1 OR status LESS 0 OR NOT status MATCHES "^[0-9]+$")
  message(FATAL_ERROR "lintian (status ${status}) finds errors:${found}\n${errors}")
endif()
