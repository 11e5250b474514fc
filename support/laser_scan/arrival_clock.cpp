#include "laser_scan/arrival_clock.h"

#include <algorithm>

namespace rimo_laser_scan {

namespace {

constexpr std::int64_t kNsecPerMsec = 1000000;

}  // namespace

std::int64_t ArrivalClock::stamp(std::int64_t arrival, long sensor_ms) {
  if (sensor_ms < 0) return arrival;
  const bool back = sensor_.add(sensor_ms) == rimo_summary::LogClock::Step::kBack;
  const std::int64_t sensor = sensor_.unwrapped() * kNsecPerMsec;
  // The first scan, or a sensor clock that went back (the sensor started again): the delay
  // is measured afresh.
  if (!known_ || back) {
    known_ = true;
    offset_ = arrival - sensor;
  } else {
    const auto grown = static_cast<std::int64_t>(
        kDrift * static_cast<double>(std::max<std::int64_t>(arrival - last_arrival_, 0)));
    offset_ = std::min(offset_ + grown, arrival - sensor);
  }
  last_arrival_ = arrival;
  return sensor + offset_;
}

}  // namespace rimo_laser_scan
