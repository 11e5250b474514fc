#pragma once

// The stamps of a live sensor's scans: the time each scan arrived, on the sensor's own clock.
//
// A scan arrives some time after the sensor stamped it, and that time varies from scan to scan
// (the line, the capture thread, the poll that picks it up, a busy machine). The sensor's
// time stamps have no such noise. So a scan's stamp is its sensor time plus the smallest
// delay seen so far: the time it arrived had it come as quickly as the quickest scan did.
// Stamps then keep the sensor's spacing, never come after their scan arrived, and only ever
// move earlier than that spacing when a quicker scan shows the delay to be smaller. The delay
// may also grow by one part in a thousand of the time passed, so that a sensor clock that
// runs slower than the computer's cannot leave the stamps ever further behind.
//
// All times are nanoseconds on the caller's clock (ROS time).

#include <cstdint>

#include "summary/log_clock.h"

namespace rimo_laser_scan {

class ArrivalClock {
 public:
  // The stamp of a scan that arrived at `arrival` with the sensor's time stamp (ms, 24 bits),
  // or -1 when it came without one (its stamp is then its arrival).
  std::int64_t stamp(std::int64_t arrival, long sensor_ms);
  // Forgets the sensor's clock: a sensor connected again starts its own afresh.
  void reset() { *this = ArrivalClock(); }

  // How much the delay may grow per nanosecond passed.
  static constexpr double kDrift = 1e-3;

 private:
  rimo_summary::LogClock sensor_;  // the sensor's time stamps, unwrapped
  bool known_ = false;
  std::int64_t last_arrival_ = 0;  // [ns]
  std::int64_t offset_ = 0;        // arrival minus sensor time of the quickest scan [ns]
};

}  // namespace rimo_laser_scan
