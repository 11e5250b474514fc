# The sensor library below the view needs no GUI module of the toolkit, on Qt 5 as on Qt 6:
# everything the installed lumo-system ... lumo-sensor link, as pkg-config gives it for a
# static link, is the toolkit's core (Core, and Core5Compat's text codecs on Qt 6) at most.
cmake_policy(VERSION 3.18)

if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is missing (Debian package pkg-config)")
endif()
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/lib/pkgconfig)

foreach(library system connection protocol geometry sensor)
  execute_process(COMMAND ${PKG_CONFIG} --static --libs lumo-${library}
    RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE errors
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config --static --libs lumo-${library} failed:\n${errors}")
  endif()
  message("lumo-${library}: ${flags}")
  string(REGEX MATCHALL "-lQt[56][A-Za-z0-9]+" modules "${flags}")
  list(REMOVE_ITEM modules -lQt5Core -lQt6Core -lQt6Core5Compat)
  if(modules)
    message(FATAL_ERROR "lumo-${library} links ${modules}: only the toolkit's core belongs "
      "below the view")
  endif()
  if(flags MATCHES "-l(GL|EGL|X11|xcb)( |$)")
    message(FATAL_ERROR "lumo-${library} links a graphics library: ${CMAKE_MATCH_0}")
  endif()
endforeach()
