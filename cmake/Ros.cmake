# ROS 1 as Debian 12 ships it (ros-core, libroscpp-dev, librosbag-storage-dev,
# libsensor-msgs-dev), for rimo-log's bag export and the rimo-ros node: an optional part of
# the build.
#   RIMO_ROS=AUTO  builds it where those packages are found (not under ThreadSanitizer), and
#                  says so when it does not;
#   RIMO_ROS=ON    requires them;
#   RIMO_ROS=OFF   leaves it out.
# Found, it sets RIMO_ROS_FOUND and gives three imported targets: rimo::roscpp (the client
# library), rimo::ros_messages (the message headers and their serialisation) and
# rimo::rosbag_storage (bags).
#
# roscpp and the messages come through pkg-config. rosbag storage is found by hand: its
# pkg-config file needs a pluginlib.pc that Debian does not ship, and its CMake package goes
# through ament, which runs a Python that need not be the system's. Its headers include
# pluginlib's, class_loader's, rcpputils', rcutils' and ament_index_cpp's, each in a folder of
# its own under /usr/include.
set(RIMO_ROS AUTO CACHE STRING "Build the ROS parts (bag export, rimo-ros): AUTO, ON or OFF")
set_property(CACHE RIMO_ROS PROPERTY STRINGS AUTO ON OFF)
set(RIMO_ROS_FOUND FALSE)

function(_rimo_find_ros missing_out)
  set(missing "")
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(RIMO_ROSCPP QUIET IMPORTED_TARGET GLOBAL roscpp)
    pkg_check_modules(RIMO_ROS_MESSAGES QUIET IMPORTED_TARGET GLOBAL sensor_msgs
      roscpp_serialization)
    pkg_check_modules(RIMO_ROSLZ4 QUIET IMPORTED_TARGET GLOBAL roslz4 console_bridge)
  endif()
  if(NOT RIMO_ROSCPP_FOUND)
    list(APPEND missing "roscpp (libroscpp-dev)")
  endif()
  if(NOT RIMO_ROS_MESSAGES_FOUND)
    list(APPEND missing "sensor_msgs (libsensor-msgs-dev)")
  endif()
  if(NOT RIMO_ROSLZ4_FOUND)
    list(APPEND missing "roslz4 (libroslz4-dev)")
  endif()
  find_library(RIMO_ROSBAG_STORAGE_LIBRARY rosbag_storage)
  find_path(RIMO_ROSBAG_STORAGE_INCLUDE rosbag/bag.h)
  if(NOT RIMO_ROSBAG_STORAGE_LIBRARY OR NOT RIMO_ROSBAG_STORAGE_INCLUDE)
    list(APPEND missing "rosbag storage (librosbag-storage-dev)")
  endif()
  set(bag_includes "")
  foreach(header pluginlib/class_loader.hpp class_loader/class_loader.hpp
      rcpputils/shared_library.hpp rcutils/types.h ament_index_cpp/get_package_prefix.hpp)
    string(REGEX REPLACE "/.*" "" folder ${header})
    find_path(RIMO_ROS_${folder}_INCLUDE ${header} PATH_SUFFIXES ${folder})
    if(RIMO_ROS_${folder}_INCLUDE)
      list(APPEND bag_includes ${RIMO_ROS_${folder}_INCLUDE})
    else()
      list(APPEND missing "${header} (what rosbag/bag.h includes)")
    endif()
  endforeach()
  if(missing)
    set(${missing_out} "${missing}" PARENT_SCOPE)
    return()
  endif()
  add_library(rimo::roscpp INTERFACE IMPORTED GLOBAL)
  target_link_libraries(rimo::roscpp INTERFACE PkgConfig::RIMO_ROSCPP)
  add_library(rimo::ros_messages INTERFACE IMPORTED GLOBAL)
  target_link_libraries(rimo::ros_messages INTERFACE PkgConfig::RIMO_ROS_MESSAGES)
  add_library(rimo::rosbag_storage INTERFACE IMPORTED GLOBAL)
  # Imported targets' include folders are system ones: their warnings are not ours.
  target_include_directories(rimo::rosbag_storage INTERFACE ${RIMO_ROSBAG_STORAGE_INCLUDE}
    ${bag_includes})
  target_link_libraries(rimo::rosbag_storage INTERFACE ${RIMO_ROSBAG_STORAGE_LIBRARY}
    PkgConfig::RIMO_ROSLZ4 rimo::ros_messages)
  set(${missing_out} "" PARENT_SCOPE)
  set(RIMO_ROSCPP_VERSION ${RIMO_ROSCPP_VERSION} PARENT_SCOPE)
endfunction()

if(RIMO_ROS STREQUAL "OFF")
  message(STATUS "ROS: left out (RIMO_ROS=OFF): no rimo-ros node, no bag export in rimo-log")
elseif(RIMO_ROS STREQUAL "AUTO" AND RIMO_SANITIZE MATCHES "thread")
  # roscpp is not instrumented, and ThreadSanitizer reports races and lock-order inversions
  # inside it (its connections, its topic manager) in every process that links it. The ROS
  # parts' own code shares nothing between threads but through roscpp; the AddressSanitizer
  # build checks them. RIMO_ROS=ON builds them all the same.
  message(STATUS "ROS: left out under ThreadSanitizer, which reports races inside roscpp "
    "(not instrumented); RIMO_ROS=ON builds it all the same")
else()
  _rimo_find_ros(rimo_ros_missing)
  if(rimo_ros_missing)
    list(JOIN rimo_ros_missing ", " rimo_ros_missing_text)
    if(RIMO_ROS STREQUAL "ON")
      message(FATAL_ERROR "RIMO_ROS=ON, but ROS 1 is not found: ${rimo_ros_missing_text} "
        "missing (scripts/setup installs them)")
    endif()
    message(WARNING "ROS: left out, ROS 1 not found (${rimo_ros_missing_text} missing; "
      "scripts/setup installs them): no rimo-ros node, no bag export in rimo-log")
  else()
    set(RIMO_ROS_FOUND TRUE)
    message(STATUS "ROS: building the rimo-ros node and rimo-log's bag export (roscpp "
      "${RIMO_ROSCPP_VERSION})")
  endif()
endif()
