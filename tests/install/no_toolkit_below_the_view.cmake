# The sensor library needs no toolkit, on Qt 5 as on Qt 6: what the installed lumo-system
# ... lumo-log link, as pkg-config gives it for a static link, holds no Qt module and no
# graphics library, and their CMake components look for neither.
cmake_policy(VERSION 3.18)

if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is missing (Debian package pkg-config)")
endif()
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/lib/pkgconfig)

foreach(library system connection protocol geometry sensor log)
  execute_process(COMMAND ${PKG_CONFIG} --static --cflags --libs lumo-${library}
    RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE errors
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config --static --libs lumo-${library} failed:\n${errors}")
  endif()
  message("lumo-${library}: ${flags}")
  string(REPLACE "${PREFIX}" "" flags "${flags}")  # the tree may lie in build/qt6
  if(flags MATCHES "([^ ]*[Qq]t[56][^ ]*)")
    message(FATAL_ERROR "lumo-${library} brings in the toolkit: ${CMAKE_MATCH_1}")
  endif()
  if(flags MATCHES "-l(GL|EGL|X11|xcb)( |$)")
    message(FATAL_ERROR "lumo-${library} links a graphics library: ${CMAKE_MATCH_0}")
  endif()
  file(READ ${PREFIX}/lib/cmake/lumo/lumo-${library}.cmake component)
  if(component MATCHES "find_dependency\\((Qt[56]?|OpenGL)[^)]*\\)")
    message(FATAL_ERROR "lumo-${library}.cmake looks for ${CMAKE_MATCH_0}")
  endif()
endforeach()
