#pragma once

// The scan into the ROS message, for the targets that link ROS (rimo_laser_scan_ros).

#include <sensor_msgs/LaserScan.h>

#include "laser_scan/laser_scan.h"

namespace rimo_laser_scan {

inline void toMessage(const LaserScan& scan, sensor_msgs::LaserScan& message) {
  message.header.seq = scan.seq;
  message.header.stamp = ros::Time(scan.stamp.sec, scan.stamp.nsec);
  message.header.frame_id = scan.frame_id;
  message.angle_min = scan.angle_min;
  message.angle_max = scan.angle_max;
  message.angle_increment = scan.angle_increment;
  message.time_increment = scan.time_increment;
  message.scan_time = scan.scan_time;
  message.range_min = scan.range_min;
  message.range_max = scan.range_max;
  message.ranges = scan.ranges;
  message.intensities.clear();
}

}  // namespace rimo_laser_scan
