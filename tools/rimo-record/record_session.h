#pragma once

// One recording from start to end: the output opened, the sensor connected, scans taken
// until a limit, a stop signal or the sensor's absence (a silent line is searched again a
// few times), then the sensor stopped and the log renamed into place.

#include <string>

#include <lumo/protocol/baudrates.h>
#include "recording/log_recorder.h"

namespace rimo_record {

struct RecordOptions {
  std::string device;
  std::string output;
  long baudrate = lumo::kDefaultBaudrate;
  bool continuous = true;  // "MD" stream, else a "GD" single shot every interval
  long scans = 0;          // scans to record; 0 for no limit
  double seconds = 0;      // how long to record; 0 for no limit
  int interval_msec = -1;  // between single shots; -1 for the sensor's scan period
  rimo_recording::LogSplit split;
  bool force = false;  // replace an existing output
};

// The exit status: 0 when the recording ended as asked (a limit, or a stop signal) and holds
// no damage, 1 when the sensor failed (no answer, or it vanished), the log could not be
// written or holds damaged responses, 2 when the output cannot be made or the options do
// not fit the sensor.
int record(const RecordOptions& options);

}  // namespace rimo_record
