# Warnings for the project's own targets, kept at zero: RIMO_WERROR (on in scripts/test)
# makes every one an error.
option(RIMO_WERROR "Treat the project's warnings as errors" OFF)
function(rimo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-unused-parameter)
  # clang's -Wconversion also warns of every change of signedness, which g++'s leaves out:
  # the same set on both.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wno-sign-conversion)
  endif()
  if(RIMO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
