#pragma once

// Writes a recorded session as a log file in the log reader's format: the sensor's
// responses one block each, lines ended by LF, an empty line after every block. The clock
// is simulated, so a session of any length is written at once, with the time stamps a
// sensor would have sent at its scan period.

#include <ostream>

#include "sensor_model.h"

namespace rimo_sim {

struct RecordOptions {
  bool continuous = false;  // "MD" scans after one acknowledgement, else "GD" scans
  int scans = 10;
  // Before this scan (counted from 0) the session reads the parameters again and finds
  // other distance limits (see changedLimits); -1 for never.
  int pp_change_at = -1;
  long time_origin = 0;  // the sensor's time stamp when the session starts [ms]
};

// The parameters with the distance limits a mid-session "PP" reports: 100 to 4000 mm.
lumo::SensorParameter changedLimits(lumo::SensorParameter parameter);

// The session: "QT" and "PP" of the connect; then for single scans a "BM" block and one
// "GD" block per scan, for continuous scans the "MD" acknowledgement and one block per
// scan; a last "QT" block.
void record(const SensorConfig& config, const RecordOptions& options, std::ostream& out);

}  // namespace rimo_sim
