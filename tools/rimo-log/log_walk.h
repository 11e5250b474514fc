#pragma once

// One run of a log through the shared feeder (LogDecoder, the player's own dispatch and
// decoding): every block, every damaged block and every scan, told to a listener, with a
// progress bar on a terminal. Streams: one block at a time.

#include <string>

#include <lumo/log/log_decoder.h>
#include "scan_range.h"
#include "scan_readings.h"
#include "scan_time.h"
#include "status/status.h"

namespace rimo_log {

class LogListener {
 public:
  virtual ~LogListener() = default;
  virtual void block(const LogFeeder::Block& /*block*/) {}
  virtual void damage(const LogFeeder::Damage& /*damage*/) {}
  // Every scan block after its capture; decoded.data holds the readings when scan.count is
  // above 0 (the scan the view shows). False stops the run.
  virtual bool scan(const LogFeeder::Scan& /*scan*/, const DecodedScan& /*decoded*/) {
    return true;
  }
};

// Whether the log at path can be read: ok, or a usage error whose message names it.
rimo_status::Status checkLog(const std::string& path);

struct WalkResult {
  long scans = 0;           // scan blocks read
  long last_index = -1;     // of the last scan read
  bool read_error = false;  // the file could not be read to its end
  long last_line = 0;       // where reading stopped
};

// Whether bars are drawn at all (on a terminal; the default); set before any walk starts.
void showProgress(bool shown);

// Reads the log to its end, or until the listener stops it. progress labels the bar, which
// counts the scans of range when it has a last one (null: the whole log, by its lines).
WalkResult walkLog(const std::string& path, LogListener& listener, const std::string& progress,
                   const ScanRange* range = nullptr);

// How a command's walk over range (null: the whole log) ended: ok when the command goes on;
// otherwise why not, in a message naming the log. The log could not be read to its end (a
// usage error), it holds no scans (a problem), or the range asks for scans beyond its end
// (a usage error).
rimo_status::Status walkEnding(const std::string& path, const WalkResult& walk,
                               const ScanRange* range = nullptr);

// After walkEnding let the command go on: a usage error when a time range chose none of the
// log's scans (chosen: how many it chose); ok otherwise.
rimo_status::Status choiceEnding(const std::string& path, const ScanSelection& selection,
                                 long chosen, const WalkResult& walk);

}  // namespace rimo_log
