# find_package(lumo COMPONENTS ...) against the installed tree: a component brings its own
# target and those of the lumo libraries it needs, and the toolkit only when one of them is
# on Qt; an unknown component is named in the message. One row per list of components:
#   name | components | OK when found, else the text the message must hold |
#   targets that must be defined | targets that must not be.
cmake_policy(VERSION 3.18)

set(rows
  "sensor_and_its_needs|sensor|OK|lumo::sensor,lumo::protocol,lumo::connection,lumo::system,lumo::geometry|lumo::log,lumo::view,lumo::view_drawing,lumo::system_text,Qt5::Core,Qt6::Core"
  "leaf_alone|geometry|OK|lumo::geometry|lumo::system,lumo::sensor,Qt5::Core,Qt6::Core"
  "log_without_the_toolkit|log|OK|lumo::log,lumo::sensor|lumo::view,Qt5::Core,Qt6::Core"
  "view_brings_the_toolkit|view|OK|lumo::view,lumo::view_drawing,lumo::sensor,QT::Widgets|lumo::log,lumo::system_text"
  "text_conversion_on_the_toolkit|system_text|OK|lumo::system_text,QT::Core|lumo::system,QT::Widgets"
  "unknown_component_named|sensor,bogus|lumo has no component \"bogus\"||"
  "unknown_optional_component_ignored|sensor,OPTIONAL_COMPONENTS,bogus|OK|lumo::sensor|lumo::log"
)

set(probe ${WORK}/cmake_components)
file(REMOVE_RECURSE ${probe})

file(STRINGS ${BUILD}/CMakeCache.txt qt_major REGEX "^RIMO_QT_MAJOR:")
string(REGEX REPLACE ".*=" "" qt_major "${qt_major}")

set(faults "")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 components)
  list(GET fields 2 outcome)
  list(GET fields 3 defined)
  list(GET fields 4 undefined)
  foreach(list_name defined undefined)
    string(REPLACE "," ";" ${list_name} "${${list_name}}")
    list(TRANSFORM ${list_name} REPLACE "^QT::" "Qt${qt_major}::")
  endforeach()
  string(REPLACE "," " " asked "${components}")  # for the messages
  string(REPLACE "," ";" components "${components}")
  set(candidates ${defined} ${undefined})
  string(REPLACE ";" "\\;" components_arg "COMPONENTS;${components}")
  string(REPLACE ";" "\\;" candidates_arg "${candidates}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/install/lumo_probe
    -B ${probe}/${name} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${PREFIX} -DWANTED=${components_arg} -DCANDIDATES=${candidates_arg}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(outcome STREQUAL "OK")
    if(NOT status EQUAL 0)
      list(APPEND faults "${name}: find_package(lumo COMPONENTS ${asked}) failed:\n${output}")
      continue()
    endif()
    string(REGEX MATCH "defined: [^\n]*" shown "${output}")
    string(REGEX REPLACE "^defined: ?" "" shown "${shown}")
    foreach(target IN LISTS defined)
      if(NOT target IN_LIST shown)
        list(APPEND faults "${name}: ${target} is not defined (defined: ${shown})")
      endif()
    endforeach()
    foreach(target IN LISTS undefined)
      if(target IN_LIST shown)
        list(APPEND faults "${name}: ${target} came with COMPONENTS ${asked}")
      endif()
    endforeach()
  elseif(status EQUAL 0)
    list(APPEND faults "${name}: find_package(lumo COMPONENTS ${asked}) succeeded")
  else()
    string(FIND "${output}" "${outcome}" at)
    if(at EQUAL -1)
      list(APPEND faults "${name}: the message does not say '${outcome}':\n${output}")
    endif()
  endif()
  message("${name}: as it should be")
endforeach()
if(faults)
  string(REPLACE ";" "\n" faults "${faults}")
  message(FATAL_ERROR "${faults}")
endif()
