#pragma once

// A scan as a ROS sensor_msgs/LaserScan holds it, made from the library's own values without
// any ROS header: the bag export of rimo-log and the rimo-ros node fill it here, and
// laser_scan/ros_message.h copies it into the ROS message. REP 103 and REP 117 read:
// angles counter-clockwise from straight ahead (the controller's own), ranges in metres, a
// reading the scan view drops never a valid range.

#include <cstdint>
#include <string>
#include <vector>

#include <lumo/protocol/sensor_parameter.h>
#include <lumo/sensor/scan_geometry.h>

namespace rimo_laser_scan {

// A time as ROS holds it: seconds and nanoseconds since 1970.
struct Stamp {
  std::uint32_t sec = 0;
  std::uint32_t nsec = 0;
};

// The nanoseconds since 1970 a Stamp can hold: from 0 to 2^32 seconds.
constexpr std::int64_t kLastStampNsec = (std::int64_t{1} << 32) * 1000000000 - 1;

// The stamp of nsec nanoseconds since 1970; false when a Stamp cannot hold it.
bool stampOf(std::int64_t nsec, Stamp& stamp);

struct LaserScan {
  std::uint32_t seq = 0;
  Stamp stamp;
  std::string frame_id;
  float angle_min = 0;        // [rad] of the first step
  float angle_max = 0;        // [rad] of the last step
  float angle_increment = 0;  // [rad] one step
  float time_increment = 0;   // [s] from one step to the next
  float scan_time = 0;        // [s] from one scan to the next
  float range_min = 0;        // [m] the distance limits in force
  float range_max = 0;
  std::vector<float> ranges;  // [m] one per step from the first to the last
};

// The range of a reading as REP 117 asks [m]: its distance when the scan view keeps it
// (strictly between the limits, in a direction at all); +Inf at or beyond the longest
// distance, where nothing is within range; NaN for the error codes the sensor reports below
// the shortest distance, and in a step without a direction.
float rangeOf(const lumo::ScanGeometry& geometry, int step, long distance);

// Steps first to last of data (indexed by step, as the controller decodes a scan) into the
// angles, timing, limits and ranges of scan under parameter: the echo's steps, and those
// beyond where data holds more (a grouped scan whose last group runs past the echo's end,
// which the view draws whole). A step that data does not reach (a scan cut short) has no
// reading: NaN. seq, stamp and frame_id are left as they are.
void fill(const lumo::SensorParameter& parameter, const std::vector<long>& data, int first_step,
          int last_step, LaserScan& scan);

}  // namespace rimo_laser_scan
