# The player's AppStream metainfo, as installed: appstreamcli finds it valid (without
# looking anything up on the network), it names the installed desktop entry, and its
# screenshot is the one the player's test made (app/screenshots, of the size it states).
cmake_policy(VERSION 3.18)

if(NOT APPSTREAMCLI)
  message(FATAL_ERROR "appstreamcli is missing (Debian package appstream)")
endif()
file(GLOB files ${PREFIX}/share/metainfo/*.metainfo.xml)
list(LENGTH files count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "not one metainfo file in ${PREFIX}/share/metainfo: ${files}")
endif()

set(faults "")
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${files} RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status EQUAL 0 OR output MATCHES "(^|\n)[EW]: ")
  list(APPEND faults "appstreamcli validate ${files} finds it wanting")
endif()

file(READ ${files} text)
if(NOT text MATCHES "<launchable type=\"desktop-id\">([^<]+)</launchable>" OR
   NOT EXISTS ${PREFIX}/share/applications/${CMAKE_MATCH_1})
  list(APPEND faults "the metainfo names no installed desktop entry")
endif()
if(NOT text MATCHES "<image type=\"source\" width=\"([0-9]+)\" height=\"([0-9]+)\">[^<]*/([^/<]+)</image>")
  list(APPEND faults "the metainfo has no screenshot of a stated size")
else()
  set(width ${CMAKE_MATCH_1})
  set(height ${CMAKE_MATCH_2})
  set(screenshot ${SOURCE}/app/screenshots/${CMAKE_MATCH_3})
  if(NOT EXISTS ${screenshot})
    list(APPEND faults "the screenshot the metainfo names is not in the tree: ${screenshot}")
  else()
    # A PNG's size: two big-endian 32-bit numbers from byte 16, in its IHDR chunk.
    file(READ ${screenshot} header OFFSET 12 LIMIT 12 HEX)
    string(SUBSTRING "${header}" 8 8 shown_width)
    string(SUBSTRING "${header}" 16 8 shown_height)
    math(EXPR shown_width "0x${shown_width}")
    math(EXPR shown_height "0x${shown_height}")
    if(NOT header MATCHES "^49484452" OR NOT shown_width EQUAL width OR
       NOT shown_height EQUAL height)
      list(APPEND faults "${screenshot} is no PNG of ${width} x ${height} as the metainfo "
        "says (${shown_width} x ${shown_height})")
    endif()
  endif()
endif()
if(faults)
  string(REPLACE ";" "\n" faults "${faults}")
  message(FATAL_ERROR "${faults}")
endif()
