# Installs the build into a fresh PREFIX, as a user's `cmake --install` would.
cmake_policy(VERSION 3.18)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

# What a user looks for in the tree, by the freedesktop and GNU places.
set(expected bin/rimo-player bin/rimo-sim bin/rimo-carmen bin/rimo-log bin/rimo-record
  bin/rimo-live
  share/man/man1/rimo-player.1.gz share/man/man1/rimo-sim.1.gz share/man/man1/rimo-carmen.1.gz
  share/man/man1/rimo-log.1.gz share/man/man1/rimo-record.1.gz share/man/man1/rimo-live.1.gz
  share/rimo-player/RimoPlayer_ja_JP.qm share/rimo-player/RimoLive_ja_JP.qm
  share/rimo-player/single-shot.log
  share/applications/rimo-player.desktop
  share/icons/hicolor/scalable/apps/rimo-player.svg
  share/icons/hicolor/48x48/apps/rimo-player.png
  share/icons/hicolor/256x256/apps/rimo-player.png
  include/lumo/sensor/dax_ctrl.h include/lumo/view/dax_draw_widget.h
  lib/cmake/lumo/lumoConfig.cmake lib/pkgconfig/lumo.pc lib/pkgconfig/lumo-sensor.pc)
set(missing "")
foreach(path IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${path})
    list(APPEND missing ${path})
  endif()
endforeach()
# Every installed program has its man page.
file(GLOB programs RELATIVE ${PREFIX}/bin ${PREFIX}/bin/*)
foreach(program IN LISTS programs)
  if(NOT EXISTS ${PREFIX}/share/man/man1/${program}.1.gz)
    list(APPEND missing share/man/man1/${program}.1.gz)
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
message("installed: ${programs}")

# The installed rimo-log finds its drawing module where it is installed, in no build tree.
file(GLOB render_module ${PREFIX}/lib/rimo-player/rimo-log-render.so
  ${PREFIX}/lib/*/rimo-player/rimo-log-render.so)
if(NOT render_module)
  message(FATAL_ERROR "not installed: rimo-log-render.so in lib/.../rimo-player")
endif()
set(picture ${WORK}/installed-render.png)
file(REMOVE ${picture})
execute_process(COMMAND ${PREFIX}/bin/rimo-log render ${PREFIX}/share/rimo-player/single-shot.log
    -o ${picture}
  RESULT_VARIABLE status ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS ${picture})
  message(FATAL_ERROR "the installed rimo-log does not render (${status}): ${output}")
endif()
message("the installed rimo-log renders with ${render_module}")
