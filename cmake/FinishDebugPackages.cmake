# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS): the -dbgsym
# packages CPack splits off lack the md5sums every other package holds, and their debug
# files keep the programs' executable mode. Each is made again as Debian's own are: files
# 0644, with md5sums, and its /usr/share/doc/<package> a link to the folder of the package
# it serves (its copyright and changelog).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${errors}")
  endif()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.ddeb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  run(dpkg-deb --raw-extract ${package} ${tree})
  execute_process(COMMAND dpkg-deb --field ${package} Package OUTPUT_VARIABLE name
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "-dbgsym$" "" served "${name}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
  list(FILTER files EXCLUDE REGEX "^DEBIAN/")
  list(SORT files)
  set(sums "")
  foreach(path IN LISTS files)
    file(CHMOD ${tree}/${path} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 ${tree}/${path} sum)
    string(APPEND sums "${sum}  ${path}\n")
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${served} ${tree}/usr/share/doc/${name} SYMBOLIC)
  file(CHMOD ${tree}/DEBIAN/md5sums PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  run(dpkg-deb --root-owner-group --build ${tree} ${package})
  file(REMOVE_RECURSE ${tree})
endforeach()
