/*
 * Turns decoded sensor steps and nanosecond times into the plain values of a ROS scan. fill builds
 * one geometry from the parameters, derives angles and timing, then passes each step that has data
 * through rangeOf. stampOf stands apart, so the caller sets the stamp itself.
 */
#include "laser_scan/laser_scan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rimo_laser_scan {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr std::int64_t kNsecPerSec = 1000000000;

}  // namespace

bool stampOf(std::int64_t nsec, Stamp& stamp) {
  // Checked before the unsigned casts, which would wrap; on false, stamp is untouched. 1500000000
  // gives sec 1, nsec 500000000.
  if (nsec < 0 || nsec > kLastStampNsec) return false;
  stamp.sec = static_cast<std::uint32_t>(nsec / kNsecPerSec);
  stamp.nsec = static_cast<std::uint32_t>(nsec % kNsecPerSec);
  return true;
}

float rangeOf(const lumo::ScanGeometry& geometry, int step, long distance) {
  // Comes first, so a step without a direction is NaN even when its distance would give +Inf.
  if (!std::isfinite(geometry.angleOf(step))) return std::numeric_limits<float>::quiet_NaN();
  if (geometry.keeps(distance)) return static_cast<float>(static_cast<double>(distance) / 1000.0);
  if (distance >= geometry.maxDistance()) return std::numeric_limits<float>::infinity();
  return std::numeric_limits<float>::quiet_NaN();
}

void fill(const lumo::SensorParameter& parameter, const std::vector<long>& data, int first_step,
          int last_step, LaserScan& scan) {
  const lumo::ScanGeometry geometry(parameter);
  // The size is cast to int before subtracting, so empty data gives -1 and last_step stands.
  last_step = std::max(last_step, static_cast<int>(data.size()) - 1);
  scan.angle_min = static_cast<float>(geometry.angleOf(first_step));
  scan.angle_max = static_cast<float>(geometry.angleOf(last_step));
  scan.angle_increment = static_cast<float>(kTwoPi / parameter.areaResolution);
  // A turn takes 60 / rpm seconds; the steps of a turn share it.
  const double turn = parameter.scanRpm > 0 ? 60.0 / parameter.scanRpm : 0.0;
  scan.scan_time = static_cast<float>(turn);
  scan.time_increment =
      parameter.areaResolution > 0 ? static_cast<float>(turn / parameter.areaResolution) : 0.0f;
  scan.range_min = static_cast<float>(parameter.distanceMin / 1000.0);
  scan.range_max = static_cast<float>(parameter.distanceMax / 1000.0);
  scan.ranges.clear();
  for (int step = first_step; step <= last_step; ++step) {
    // Missing steps still get an entry, so ranges[i] stays step first_step + i.
    const bool read = step >= 0 && static_cast<std::size_t>(step) < data.size();
    scan.ranges.push_back(read ? rangeOf(geometry, step, data[static_cast<std::size_t>(step)])
                               : std::numeric_limits<float>::quiet_NaN());
  }
}

}  // namespace rimo_laser_scan
