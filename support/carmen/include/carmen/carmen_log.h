#pragma once

// Reads the laser scans of a CARMEN text log, plain or gzip-compressed, one scan at a time.

#include <functional>
#include <string>
#include <vector>

#include "status/status.h"

namespace rimo_carmen {

// One FLASER line: readings one degree apart from -90 degrees on, in metres, and the
// time the scan was taken, in seconds.
struct LaserScan {
  std::vector<double> ranges_m;
  double timestamp_s = 0.0;
};

// Calls on_scan for every well-formed FLASER line of the log at path (decompressed with
// gzip when the name ends in ".gz"); other lines are passed over. Streams the file. A
// problem that says why when the file cannot be read.
rimo_status::Status forEachLaserScan(const std::string& path,
                                     const std::function<void(const LaserScan&)>& on_scan);

// Parses one log line; false when it is not a well-formed FLASER line.
bool parseLaserLine(const std::string& line, LaserScan& scan);

}  // namespace rimo_carmen
