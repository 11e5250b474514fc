# Debian packages, by `cpack -G DEB` in a tree configured with the prefix /usr (scripts/package
# makes one):
#   rimo-player   the programs, their man pages, the desktop entry and icons, the catalogues
#                 and the sample logs (component player);
#   liblumo-dev   the lumo headers and libraries, the CMake package and the pkg-config files
#                 (component development).
# Library dependencies are read from the binaries by dpkg-shlibdeps. The programs link the
# static lumo libraries, so a tree with shared ones (LUMO_SHARED) makes no packages.
if(LUMO_SHARED)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rimo-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Rimo Player developers")
set(CPACK_PACKAGE_CONTACT "Rimo Player developers <bugs@rimo-player.invalid>")
set(CPACK_STRIP_FILES ON)
# The package is installed into the prefix the tree was configured with (/usr), through a
# staging folder: paths written at install time (the desktop entry's Path=, the pkg-config
# prefix) name the prefix, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL player development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Each description's first line is the package's synopsis.

set(CPACK_DEBIAN_PLAYER_PACKAGE_NAME rimo-player)
set(CPACK_DEBIAN_PLAYER_PACKAGE_SECTION science)
# The libraries come from dpkg-shlibdeps; Qt 6's X11 and Wayland platform plugins, which no
# binary links, are a package of their own that its GUI library only recommends.
if(RIMO_QT_MAJOR STREQUAL "6")
  set(CPACK_DEBIAN_PLAYER_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
# The catalogue's Japanese texts need a CJK font.
set(CPACK_DEBIAN_PLAYER_PACKAGE_SUGGESTS fonts-ipafont-gothic)
set(CPACK_COMPONENT_PLAYER_DESCRIPTION
  "player for logs of a RIMO 2.0 laser range sensor
Rimo Player plays back log files recorded from a two-dimensional scanning laser
range sensor that speaks the RIMO 2.0 serial protocol, and draws each scan as
points on a millimetre grid. The package holds the player, with a desktop entry,
sample logs and a Japanese translation, the simulated sensor rimo-sim, which
also records sessions as logs, rimo-carmen, which converts CARMEN laser logs,
rimo-log, which tells what a log holds, checks it, exports its readings as
CSV, JSON or point clouds and draws its scans as pictures, rimo-record, which
records a live sensor into a log, and rimo-live, which shows a live sensor's
scans as they come and records them on demand.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liblumo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# What the installed headers include and the CMake package finds, for the Qt of the tree.
if(RIMO_QT_MAJOR STREQUAL "6")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qt6-base-dev (>= 6.4), libqt6opengl6-dev (>= 6.4), \
qt6-5compat-dev (>= 6.4), libgl-dev, libegl-dev")
else()
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "qtbase5-dev (>= 5.15), libqt5opengl5-dev (>= 5.15), libgl-dev, libegl-dev")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "cmake, pkg-config")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "lumo, a library for RIMO 2.0 laser range sensors (development files)
lumo drives two-dimensional scanning laser range sensors that speak the RIMO 2.0
serial protocol, over a serial port or from recorded responses held in memory:
the protocol handler, the sensor controller with its capture modes, coordinate
frames, and an OpenGL scan view for Qt programs. The package holds the headers,
the static libraries, a CMake package (find_package(lumo), targets lumo::sensor
and the like) and pkg-config files (lumo-sensor and the like, lumo for all).")

# python3-lumo: the Python bindings (component python), where they are built. The module is
# built for one Python version; numpy is what its arrays need, pandas and Dask are optional.
if(TARGET lumo_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-lumo)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), \
python3 (<< ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}.99), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pandas, python3-distributed, python3-matplotlib")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "lumo for Python: logs and live RIMO 2.0 laser range sensors
The lumo module reads logs of RIMO 2.0 laser range sensors into numpy
arrays and pandas tables, checks and summarises them, and drives a live
sensor from a script (single shots, a stream of scans, recordings), all
through the lumo C++ library, so that a script reads what Rimo Player shows.")
endif()

# rimo-ros, where the build has ROS: the node, its launch file and RViz configuration, and
# rimo-log's bag writer, which the rimo-log of the same rimo-player loads. The ROS libraries
# come from dpkg-shlibdeps; roslaunch runs the launch file, rviz and roscore are wanted.
if(RIMO_ROS_FOUND)
  list(APPEND CPACK_COMPONENTS_ALL ros)
  set(CPACK_DEBIAN_ROS_PACKAGE_NAME rimo-ros)
  set(CPACK_DEBIAN_ROS_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_ROS_PACKAGE_DEPENDS
    "rimo-player (= ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}), python3-roslaunch")
  set(CPACK_DEBIAN_ROS_PACKAGE_RECOMMENDS "ros-core, rviz")
  set(CPACK_COMPONENT_ROS_DESCRIPTION
    "RIMO 2.0 laser range sensors in ROS 1: a node and bags of logs
rimo-ros is a ROS 1 node that publishes a live RIMO 2.0 sensor's scans as
sensor_msgs/LaserScan, reconnecting when the sensor returns; rimo.launch starts
it with RViz showing the scans (roslaunch rimo_ros rimo.launch port:=DEVICE).
The package also lets rimo-log export logs as ROS bags (rimo-log export LOG
-o OUT.bag), one LaserScan per scan the player shows.")
endif()

include(CPack)
