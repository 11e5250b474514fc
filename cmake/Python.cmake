# Whether the Python bindings (python/) are built: where pybind11 and the headers of Debian's
# Python 3 are found, unless RIMO_PYTHON is OFF. Sets RIMO_PYTHON_BUILT. Included before the
# libraries are defined: the bindings are a shared module that links the static lumo
# libraries, so every target is then built as position independent code.
option(RIMO_PYTHON "Build the Python bindings where pybind11 and Python's headers are found" ON)
set(RIMO_PYTHON_BUILT OFF)
if(NOT RIMO_PYTHON)
  message(STATUS "Python bindings: left out (RIMO_PYTHON is OFF)")
  return()
endif()
# An instrumented module would need the sanitizer's runtime preloaded into an interpreter
# that is not instrumented.
if(RIMO_SANITIZE OR RIMO_FUZZ)
  message(STATUS "Python bindings: left out in a sanitizer or fuzzing build")
  return()
endif()
# Debian's interpreter, whatever python3 comes first on PATH: Debian's numpy, pandas and
# pytest are installed for it, and the package is installed into its folders.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module)
if(NOT Python3_Development.Module_FOUND)
  message(STATUS "Python bindings: left out (no Python 3 headers; Debian's python3-dev has them)")
  return()
endif()
find_package(pybind11 2.6 CONFIG QUIET)
if(NOT pybind11_FOUND)
  message(STATUS "Python bindings: left out (no pybind11; Debian's pybind11-dev has it)")
  return()
endif()
message(STATUS "Python bindings: built for ${Python3_EXECUTABLE} (Python ${Python3_VERSION}, "
  "pybind11 ${pybind11_VERSION})")
set(RIMO_PYTHON_BUILT ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
