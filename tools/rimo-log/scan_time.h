#pragma once

// The scans a command works on, chosen by their time ("--time FROM:TO", in seconds from the
// log's first timed scan, on the log's clock across the 24-bit counter's wraps) as well as by
// index.

#include <optional>
#include <string>

#include "scan_range.h"
#include "summary/log_clock.h"

namespace rimo_log {

// Seconds from the first timed scan, both ends included; to < 0: to the end.
struct TimeRange {
  double from = 0;
  double to = -1;
};

// "FROM:TO", "FROM:" or ":TO" in seconds (decimals allowed) into range: ok, or a usage error
// that says why it is no time range.
rimo_status::Status parseTimeRange(const std::string& text, TimeRange& range);

// The scans of an index range and, when given, of a time range. Told of every scan in order,
// so that each listener of a walk that keeps one decides alike.
class ScanSelection {
 public:
  explicit ScanSelection(const ScanRange& scans, const std::optional<TimeRange>& time = {})
      : scans_(scans), time_(time) {}

  // The next scan: its index and recorded stamp (-1 when it recorded none); whether it is
  // chosen. A scan without time is chosen by no time range.
  bool next(long index, long stamp);
  // The last scan's time on the line [ms], -1 when it had none.
  long long placed() const { return placed_; }
  // True once the index is past the range of indices: the rest of the log can be left unread.
  bool endsBefore(long index) const { return scans_.endsBefore(index); }
  bool byTime() const { return time_.has_value(); }
  // "0:12", or "the time range 1.5 s to 3 s", as the command line chose.
  std::string text() const;

 private:
  ScanRange scans_;
  std::optional<TimeRange> time_;
  rimo_summary::LogClock clock_;
  long long first_ = -1;
  long long placed_ = -1;
};

}  // namespace rimo_log
