#pragma once

// The times of a log's scans in a bag: the recorded time stamps, unwrapped across the
// counter's run-overs, so that the recorded spacing is kept exactly. A scan recorded without
// a time stamp takes its neighbours' spacing: it comes after the scan before it by the
// spacing of the stamped scans before it (the step between the last two of them, shared
// evenly among the scans between them), or by the scan period while fewer than two are known.

#include <cstdint>
#include <string>

#include "status/status.h"
#include "summary/log_clock.h"

namespace rimo_log {

class BagTimeline {
 public:
  // Every scan block in the order of the log: whether it has a usable time stamp, that stamp
  // [ms], and the scan period in force [ns]. Its time [ns] from the log's first scan.
  std::int64_t place(bool stamped, long stamp_ms, std::int64_t period_ns);

 private:
  std::int64_t after(std::int64_t previous, std::int64_t period_ns) const;

  rimo_summary::LogClock clock_;  // of the stamped scans
  bool stamped_before_ = false;
  long long first_stamp_ = 0;  // the first stamped scan's, unwrapped [ms]
  bool first_ = true;
  std::int64_t last_ = 0;          // the time of the scan before
  std::int64_t last_stamped_ = 0;  // ... of the last stamped scan
  std::int64_t origin_ = 0;        // ... of the first stamped scan
  std::int64_t spacing_ = -1;      // per scan between the last two stamped ones; -1 unknown
  long unstamped_since_ = 0;       // scans since the last stamped one
};

// "SECONDS[.FRACTION]" since 1970 (up to nine decimals, at most 4294967295 s) into nsec;
// ok, or a usage error that says why it is no start time.
rimo_status::Status parseStartTime(const std::string& text, std::int64_t& nsec);

// The time as "1700000000.250000000 (2023-11-14 22:13:20 UTC)".
std::string startTimeText(std::int64_t nsec);

}  // namespace rimo_log
