# The installed Python package imports from the prefix's folder for Python packages, with
# nothing of the build tree on the path, and decodes an installed sample log.
cmake_policy(VERSION 3.18)

set(folder ${PREFIX}/${PACKAGE_DIR})
if(NOT EXISTS ${folder}/lumo/__init__.py OR NOT EXISTS ${folder}/lumo/_lumo.pyi)
  message(FATAL_ERROR "the lumo package is not installed in ${folder}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${folder} PYTHONDONTWRITEBYTECODE=1
    ${PYTHON} -c "import lumo, sys; assert lumo.__file__.startswith(sys.argv[1]), lumo.__file__; \
print(len(list(lumo.open_log(sys.argv[2]))))"
    ${folder} ${PREFIX}/share/rimo-player/single-shot.log
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(STRIP "${output}" output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "300")
  message(FATAL_ERROR "import lumo from ${folder} failed (${output}):\n${errors}")
endif()
