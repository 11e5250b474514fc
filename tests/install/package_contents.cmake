# What the Debian packages in PACKAGES hold, package by package:
#   - /usr/share/doc/<package>/copyright in Debian's machine-readable format, under the MIT
#     (Expat) licence, crediting the data of intel-lab.log, and changelog.Debian.gz, whose
#     entry is of the package's version;
#   - static libraries without debug information or link-time bytecode, except in a debug
#     package, whose archives keep the debug information;
#   - programs hardened, without debug information, which their -dbgsym package holds by
#     their build IDs;
#   - the player's AppStream metainfo;
#   - liblumo-dev depending on no toolkit package, and its files naming none;
#   - no path of the build machine (SOURCE, BUILD) in any file, and in the debug packages'
#     files too when the build mapped them (DEBUG_PATHS_MAPPED).
# Used by the install tests on the packages of the build (packages_made.cmake) and by
# scripts/check-package on those of scripts/package.
cmake_policy(VERSION 3.18)
include(${CMAKE_CURRENT_LIST_DIR}/hardening_checks.cmake)

file(GLOB debs ${PACKAGES}/*.deb ${PACKAGES}/*.ddeb)
if(NOT debs)
  message(FATAL_ERROR "no package in ${PACKAGES}")
endif()
set(unpacked ${PACKAGES}/unpacked)
file(REMOVE_RECURSE ${unpacked})
set(faults "")

function(field deb name out)
  execute_process(COMMAND dpkg-deb --field ${deb} ${name} OUTPUT_VARIABLE value
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(sections file out)
  execute_process(COMMAND readelf --wide --section-headers ${file} OUTPUT_VARIABLE text
    ERROR_QUIET)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The paths of the build machine, as patterns.
set(machine_paths "")
foreach(machine_path IN ITEMS ${SOURCE} ${BUILD})
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" machine_path "${machine_path}")
  list(APPEND machine_paths "${machine_path}")
endforeach()

# Every package unpacked first: a debug package's documents are those of the one it serves.
foreach(deb IN LISTS debs)
  field(${deb} Package name)
  file(MAKE_DIRECTORY ${unpacked}/${name})
  execute_process(COMMAND dpkg-deb --extract ${deb} ${unpacked}/${name} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${deb}")
  endif()
endforeach()

set(build_ids "")
set(debug_files "")
set(player_found FALSE)
foreach(deb IN LISTS debs)
  field(${deb} Package name)
  field(${deb} Version version)
  field(${deb} Depends depends)
  set(root ${unpacked}/${name})
  set(debug_package FALSE)
  if(name MATCHES "-(dbgsym|dbg)$")
    set(debug_package TRUE)
  endif()

  # Its documents, in its own folder or in the one its folder links to.
  set(doc ${root}/usr/share/doc/${name})
  if(IS_SYMLINK ${doc})
    file(READ_SYMLINK ${doc} served)
    set(doc ${unpacked}/${served}/usr/share/doc/${served})
  endif()
  if(NOT EXISTS ${doc}/copyright)
    list(APPEND faults "${name}: no /usr/share/doc/${name}/copyright")
  else()
    file(READ ${doc}/copyright copyright)
    foreach(expected
        "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "\nFiles: \\*\nCopyright: [^\n]*The Rimo Player developers\nLicense: Expat\n"
        "\nFiles: samples/intel-lab.log\n" "Intel Research Lab" "\nLicense: Expat\n .")
      if(NOT copyright MATCHES "${expected}")
        list(APPEND faults "${name}: the copyright file has no '${expected}'")
      endif()
    endforeach()
  endif()
  if(NOT EXISTS ${doc}/changelog.Debian.gz)
    list(APPEND faults "${name}: no /usr/share/doc/${name}/changelog.Debian.gz")
  else()
    execute_process(COMMAND gzip -dc ${doc}/changelog.Debian.gz OUTPUT_VARIABLE changelog)
    string(REPLACE "+" "\\+" version_pattern "${version}")
    if(NOT changelog MATCHES "^rimo-player \\(${version_pattern}\\) [a-z]+; urgency=[a-z]+\n")
      list(APPEND faults "${name}: the changelog's entry is not of version ${version}")
    endif()
  endif()

  file(GLOB_RECURSE files LIST_DIRECTORIES false ${root}/*)
  list(FILTER files EXCLUDE REGEX "/usr/share/doc/[^/]+$")  # a debug package's link
  foreach(file IN LISTS files)
    file(RELATIVE_PATH path ${root} ${file})
    if(path MATCHES "\\.a$")
      sections(${file} text)
      if(debug_package AND NOT text MATCHES "\\.debug_info")
        list(APPEND faults "${name}: ${path} lacks the debug information it is there for")
      elseif(NOT debug_package AND text MATCHES "(\\.debug_[a-z]+|\\.gnu\\.lto_[^ ]*)")
        list(APPEND faults "${name}: ${path} is not stripped (${CMAKE_MATCH_1})")
      endif()
      if(text MATCHES "\\.gnu\\.lto_")
        list(APPEND faults "${name}: ${path} holds link-time bytecode")
      endif()
    elseif(path MATCHES "^usr/bin/")
      rimo_check_hardened(${file} faults)
      sections(${file} text)
      if(text MATCHES "\\.debug_info")
        list(APPEND faults "${name}: ${path} still holds its debug information")
      endif()
      execute_process(COMMAND readelf --notes ${file} OUTPUT_VARIABLE notes)
      if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
        list(APPEND faults "${name}: ${path} has no build ID")
      else()
        list(APPEND build_ids "${path}|usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
      endif()
    elseif(path MATCHES "^usr/lib/debug/\\.build-id/.+\\.debug$")
      list(APPEND debug_files ${path})
    elseif(path MATCHES "^usr/share/metainfo/.+\\.metainfo\\.xml$")
      set(player_found TRUE)
    endif()
    # Paths of the build machine; debug information names its sources by them unless the
    # build mapped them.
    if(NOT debug_package OR DEBUG_PATHS_MAPPED)
      foreach(machine_path IN LISTS machine_paths)
        file(STRINGS ${file} hits LIMIT_COUNT 1 REGEX "${machine_path}")
        if(hits)
          list(APPEND faults "${name}: ${path} names the build machine's ${hits}")
          break()
        endif()
      endforeach()
    endif()
  endforeach()

  if(name STREQUAL "liblumo-dev")
    if(depends MATCHES "(^|[ ,])([^ ,]*qt[^ ,]*)")
      list(APPEND faults "liblumo-dev depends on ${CMAKE_MATCH_2}")
    endif()
    foreach(file IN LISTS files)
      if(file MATCHES "\\.(pc|cmake)$")
        file(STRINGS ${file} hits REGEX "Qt[56]|qt[56]")
        if(hits)
          list(APPEND faults "liblumo-dev: ${file} names the toolkit: ${hits}")
        endif()
      endif()
    endforeach()
  endif()
endforeach()

foreach(pair IN LISTS build_ids)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 program)
  list(GET pair 1 debug_file)
  if(NOT debug_file IN_LIST debug_files)
    list(APPEND faults "no -dbgsym package holds the debug information of ${program}")
  endif()
endforeach()
if(NOT player_found)
  list(APPEND faults "no package holds the player's AppStream metainfo")
endif()
if(faults)
  string(REPLACE ";" "\n" faults "${faults}")
  message(FATAL_ERROR "${faults}")
endif()
list(LENGTH debs count)
message("${count} packages as they should be")
