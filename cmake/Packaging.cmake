# Debian packages, by `cpack -G DEB` in a tree configured with the prefix /usr
# (scripts/package makes them). Each package is an install component, declared with
#
#   rimo_debian_package(COMPONENT name PACKAGE package SECTION section
#     [QT_SUFFIX] [DEBUG_SYMBOLS] [DEPENDS_ON_COMPONENTS component...]
#     [DEPENDS text] [RECOMMENDS text] [SUGGESTS text] [CONFLICTS text]
#     DESCRIPTION "synopsis" "long description, one string per line"...)
#
# anywhere in the tree before rimo_make_packages() (at the end of the top CMakeLists.txt).
# QT_SUFFIX: the package depends on the toolkit, so a tree built on Qt 6 names it
# <package>-qt6, which conflicts with and replaces <package>, and both can sit in one
# archive. DEBUG_SYMBOLS: the debug information of its programs goes into
# <package>-dbgsym (CPack's own split by build ID). Every package gets the copyright file
# and a changelog.Debian.gz in /usr/share/doc/<package>, and the lintian overrides of
# cmake/debian/<component>.lintian-overrides, if there are any. Library dependencies are
# read from the binaries by dpkg-shlibdeps; DEPENDS adds what no binary names.
include(${CMAKE_CURRENT_LIST_DIR}/PackageVersion.cmake)

set(RIMO_PACKAGE_CONTACT "The Rimo Player developers <bugs@rimo-player.invalid>")
set(RIMO_DEBIAN_DOCS ${PROJECT_BINARY_DIR}/debian)

function(rimo_debian_package)
  cmake_parse_arguments(ARG "QT_SUFFIX;DEBUG_SYMBOLS"
    "COMPONENT;PACKAGE;SECTION;DEPENDS;RECOMMENDS;SUGGESTS;CONFLICTS"
    "DEPENDS_ON_COMPONENTS;DESCRIPTION" ${ARGN})
  foreach(required COMPONENT PACKAGE SECTION DESCRIPTION)
    if(NOT ARG_${required})
      message(FATAL_ERROR "rimo_debian_package: ${required} is missing")
    endif()
  endforeach()
  set(package ${ARG_PACKAGE})
  set(conflicts ${ARG_CONFLICTS})
  set(replaces "")
  set(provides "")
  if(ARG_QT_SUFFIX AND NOT RIMO_QT_MAJOR STREQUAL "5")
    set(package ${ARG_PACKAGE}-qt${RIMO_QT_MAJOR})
    list(APPEND conflicts ${ARG_PACKAGE})
    set(replaces ${ARG_PACKAGE})
    set(provides ${ARG_PACKAGE})
  endif()
  list(JOIN conflicts ", " conflicts)
  string(TOUPPER ${ARG_COMPONENT} upper)
  # The description: its first line is the synopsis; CPack indents the others by one space
  # (a line that begins with a space shows verbatim) and writes an empty one as " .".
  list(POP_FRONT ARG_DESCRIPTION synopsis)
  set(description "${synopsis}")
  foreach(line IN LISTS ARG_DESCRIPTION)  # a semicolon would split a line: none, please
    string(LENGTH "${line}" length)
    if(length GREATER 79)
      message(FATAL_ERROR "rimo_debian_package(${package}): a description line over 79 "
        "characters: ${line}")
    endif()
    string(APPEND description "\n${line}")
  endforeach()
  # Kept in global properties until rimo_make_packages() sets them for CPack: a component
  # may be declared in any folder.
  set_property(GLOBAL APPEND PROPERTY RIMO_DEBIAN_COMPONENTS ${ARG_COMPONENT})
  foreach(setting
      "DEBIAN_${upper}_PACKAGE_NAME|${package}"
      "DEBIAN_${upper}_PACKAGE_SECTION|${ARG_SECTION}"
      "DEBIAN_${upper}_DEBUGINFO_PACKAGE|${ARG_DEBUG_SYMBOLS}"
      "DEBIAN_${upper}_PACKAGE_DEPENDS|${ARG_DEPENDS}"
      "DEBIAN_${upper}_PACKAGE_RECOMMENDS|${ARG_RECOMMENDS}"
      "DEBIAN_${upper}_PACKAGE_SUGGESTS|${ARG_SUGGESTS}"
      "DEBIAN_${upper}_PACKAGE_CONFLICTS|${conflicts}"
      "DEBIAN_${upper}_PACKAGE_REPLACES|${replaces}"
      "DEBIAN_${upper}_PACKAGE_PROVIDES|${provides}"
      "COMPONENT_${upper}_DEPENDS|${ARG_DEPENDS_ON_COMPONENTS}")
    string(FIND "${setting}" "|" at)
    string(SUBSTRING "${setting}" 0 ${at} variable)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${setting}" ${at} -1 value)
    set_property(GLOBAL APPEND PROPERTY RIMO_DEBIAN_VARIABLES CPACK_${variable})
    set_property(GLOBAL PROPERTY RIMO_DEBIAN_CPACK_${variable} "${value}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY RIMO_DEBIAN_VARIABLES CPACK_COMPONENT_${upper}_DESCRIPTION)
  set_property(GLOBAL PROPERTY RIMO_DEBIAN_CPACK_COMPONENT_${upper}_DESCRIPTION
    "${description}")

  install(FILES ${RIMO_DEBIAN_DOCS}/copyright ${RIMO_DEBIAN_DOCS}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${ARG_COMPONENT})
  set(overrides ${PROJECT_SOURCE_DIR}/cmake/debian/${ARG_COMPONENT}.lintian-overrides)
  if(EXISTS ${overrides})
    configure_file(${overrides} ${RIMO_DEBIAN_DOCS}/overrides/${package} @ONLY)
    install(FILES ${RIMO_DEBIAN_DOCS}/overrides/${package}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${ARG_COMPONENT})
  endif()
endfunction()

# The copyright file (Debian's machine-readable format) and the changelog of this build,
# the same in every package.
file(MAKE_DIRECTORY ${RIMO_DEBIAN_DOCS})
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${RIMO_DEBIAN_DOCS}/copyright
  COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
  ${RIMO_DEBIAN_DOCS}/changelog.Debian @ONLY)
execute_process(COMMAND gzip -9 -n -c ${RIMO_DEBIAN_DOCS}/changelog.Debian
  OUTPUT_FILE ${RIMO_DEBIAN_DOCS}/changelog.Debian.gz RESULT_VARIABLE _rimo_gzip_status)
if(NOT _rimo_gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${RIMO_DEBIAN_DOCS}/changelog.Debian")
endif()

# Call once, at the end of the top CMakeLists.txt: the CPack configuration of every package
# declared. The programs link the static lumo libraries, so a tree with shared ones
# (LUMO_SHARED) makes no packages.
function(rimo_make_packages)
  if(LUMO_SHARED)
    return()
  endif()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME rimo-player)
  set(CPACK_PACKAGE_VERSION ${RIMO_PACKAGE_VERSION})
  set(CPACK_PACKAGE_VENDOR "The Rimo Player developers")
  set(CPACK_PACKAGE_CONTACT ${RIMO_PACKAGE_CONTACT})
  # CPack's split of the programs' debug information needs them unstripped; the static
  # libraries are stripped by a script of our own, after the staging install.
  set(CPACK_STRIP_FILES OFF)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StripPackagedFiles.cmake)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/FinishDebugPackages.cmake)
  # The package is installed into /usr through a staging folder: paths written at install
  # time (the desktop entry's Path=, the pkg-config prefix) name /usr, not the staging
  # folder.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX /usr)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SOURCE rimo-player)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  get_property(components GLOBAL PROPERTY RIMO_DEBIAN_COMPONENTS)
  set(CPACK_COMPONENTS_ALL ${components})
  get_property(variables GLOBAL PROPERTY RIMO_DEBIAN_VARIABLES)
  foreach(variable IN LISTS variables)
    get_property(${variable} GLOBAL PROPERTY RIMO_DEBIAN_${variable})
  endforeach()
  include(CPack)
endfunction()

# The packages of this tree. Qt 6's X11 and Wayland platform plugins, which no binary
# links, are a package of their own that its GUI library only recommends.
set(_rimo_player_depends "")
if(RIMO_QT_MAJOR STREQUAL "6")
  set(_rimo_player_depends qt6-qpa-plugins)
endif()
rimo_debian_package(COMPONENT player PACKAGE rimo-player SECTION science QT_SUFFIX
  DEBUG_SYMBOLS DEPENDS "${_rimo_player_depends}"
  # The catalogue's Japanese texts need a CJK font.
  SUGGESTS fonts-ipafont-gothic
  DESCRIPTION "player for logs of a RIMO 2.0 laser range sensor"
  "Rimo Player plays back log files recorded from a two-dimensional scanning"
  "laser range sensor that speaks the RIMO 2.0 serial protocol, and draws each"
  "scan as points on a millimetre grid. The package holds the player, with a"
  "desktop entry, sample logs and a Japanese translation, and the tools beside"
  "it:"
  " - rimo-sim, a simulated sensor, which also records sessions as logs,"
  " - rimo-carmen, which converts CARMEN laser logs,"
  " - rimo-log, which tells what a log holds, checks it, exports its readings"
  "   as CSV, JSON or point clouds and draws its scans as pictures,"
  " - rimo-record, which records a live sensor into a log,"
  " - rimo-live, which shows a live sensor's scans as they come and records"
  "   them on demand."
  "Each has a man page. The player shows its texts in English or Japanese.")

rimo_debian_package(COMPONENT development PACKAGE liblumo-dev SECTION libdevel
  SUGGESTS "cmake, pkg-config"
  DESCRIPTION "lumo, a library for RIMO 2.0 laser range sensors (development files)"
  "lumo drives two-dimensional scanning laser range sensors that speak the"
  "RIMO 2.0 serial protocol, over a serial port or from recorded responses held"
  "in memory: the protocol handler, the sensor controller with its capture"
  "modes, coordinate frames, and the reader and decoder of recorded logs. These"
  "parts need no toolkit; those on Qt (the scan view, the conversion of Qt"
  "strings to file names) are in liblumo-qt5-dev or liblumo-qt6-dev."
  ""
  "The package holds their headers, static libraries, a CMake package"
  "(find_package(lumo COMPONENTS sensor), targets lumo::sensor and the like) and"
  "pkg-config files (lumo-sensor and the like).")

# The parts on Qt, for the Qt of the tree: what their headers include and the CMake
# package finds. The other major's package holds the same files.
if(RIMO_QT_MAJOR STREQUAL "6")
  set(_rimo_qt_depends "qt6-base-dev (>= 6.4), libqt6opengl6-dev (>= 6.4), \
qt6-5compat-dev (>= 6.4), libgl-dev, libegl-dev")
  set(_rimo_other_qt 5)
else()
  set(_rimo_qt_depends "qtbase5-dev (>= 5.15), libqt5opengl5-dev (>= 5.15), libgl-dev, \
libegl-dev")
  set(_rimo_other_qt 6)
endif()
rimo_debian_package(COMPONENT qt_development PACKAGE liblumo-qt${RIMO_QT_MAJOR}-dev
  SECTION libdevel DEPENDS_ON_COMPONENTS development DEPENDS "${_rimo_qt_depends}"
  CONFLICTS liblumo-qt${_rimo_other_qt}-dev
  DESCRIPTION "lumo, a library for RIMO 2.0 laser range sensors (Qt ${RIMO_QT_MAJOR} parts)"
  "The parts of lumo built on Qt ${RIMO_QT_MAJOR}: the OpenGL scan view of Qt programs,"
  "its drawing without a display, and the conversion of the toolkit's strings to"
  "file names. The package holds their headers, static libraries, CMake"
  "components (view, view_drawing, system_text) and pkg-config files, and lumo.pc"
  "for all of lumo.")

# The static libraries with their debug information.
foreach(_rimo_dev development qt_development)
  string(TOUPPER ${_rimo_dev} _rimo_upper)
  get_property(_rimo_dev_package GLOBAL PROPERTY
    RIMO_DEBIAN_CPACK_DEBIAN_${_rimo_upper}_PACKAGE_NAME)
  set(_rimo_conflicts "")
  if(_rimo_dev STREQUAL "qt_development")
    set(_rimo_conflicts liblumo-qt${_rimo_other_qt}-dev-dbg)
  endif()
  rimo_debian_package(COMPONENT ${_rimo_dev}_debug PACKAGE ${_rimo_dev_package}-dbg
    SECTION debug DEPENDS_ON_COMPONENTS ${_rimo_dev} CONFLICTS "${_rimo_conflicts}"
    DESCRIPTION "lumo, a library for RIMO 2.0 laser range sensors (${_rimo_dev_package} debugging)"
    "The static libraries of ${_rimo_dev_package} as built, with their debug"
    "information, which the libraries of that package are stripped of. A program"
    "linked against these, by putting their folder before the others"
    "(-L/usr/lib/debug/usr/lib/<triplet>), can be stepped through lumo's sources"
    "in a debugger.")
endforeach()

# python3-lumo: the Python bindings (component python, installed by python/), where they are
# built. The module is built for one Python version; numpy is what its arrays need, pandas
# and Dask are optional. The module's debug information goes into python3-lumo-dbgsym.
if(RIMO_PYTHON_BUILT)
  set(_rimo_python ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
  rimo_debian_package(COMPONENT python PACKAGE python3-lumo SECTION python DEBUG_SYMBOLS
    DEPENDS "python3 (>= ${_rimo_python}), python3 (<< ${_rimo_python}.99), python3-numpy"
    SUGGESTS "python3-pandas, python3-distributed, python3-matplotlib"
    DESCRIPTION "lumo for Python: logs and live RIMO 2.0 laser range sensors"
    "The lumo module reads logs of RIMO 2.0 laser range sensors into numpy"
    "arrays and pandas tables, checks and summarises them, and drives a live"
    "sensor from a script (single shots, a stream of scans, recordings), all"
    "through the lumo C++ library, so that a script reads what Rimo Player shows.")
endif()

# rimo-ros, where the build has ROS: the node, its launch file and RViz configuration, and
# rimo-log's bag writer, which the rimo-log of the same player package loads. The ROS
# libraries come from dpkg-shlibdeps; roslaunch runs the launch file, rviz and roscore are
# wanted.
if(RIMO_ROS_FOUND)
  if(RIMO_QT_MAJOR STREQUAL "5")
    set(_rimo_ros_player rimo-player)
  else()
    set(_rimo_ros_player rimo-player-qt${RIMO_QT_MAJOR})
  endif()
  rimo_debian_package(COMPONENT ros PACKAGE rimo-ros SECTION science DEBUG_SYMBOLS
    DEPENDS "${_rimo_ros_player} (= ${RIMO_PACKAGE_VERSION}-1), python3-roslaunch"
    RECOMMENDS "ros-core, rviz"
    DESCRIPTION "RIMO 2.0 laser range sensors in ROS 1: a node and bags of logs"
    "rimo-ros is a ROS 1 node that publishes a live RIMO 2.0 sensor's scans as"
    "sensor_msgs/LaserScan, reconnecting when the sensor returns; rimo.launch starts"
    "it with RViz showing the scans (roslaunch rimo_ros rimo.launch port:=DEVICE)."
    "The package also lets rimo-log export logs as ROS bags (rimo-log export LOG"
    "-o OUT.bag), one LaserScan per scan the player shows.")
endif()
