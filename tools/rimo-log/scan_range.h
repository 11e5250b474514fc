#pragma once

// The scans a command works on, as the command line gives them: "FIRST:LAST" (both counted
// from 0 and included), "FIRST:" to the end, ":LAST" from the start, or one index "N".

#include <cstdint>
#include <optional>
#include <string>

#include "status/status.h"

namespace rimo_log {

struct ScanRange {
  long first = 0;
  long last = -1;  // -1: to the end of the log

  bool contains(long index) const { return index >= first && (last < 0 || index <= last); }
  // True once index is past the range: the rest of the log can be left unread.
  bool endsBefore(long index) const { return last >= 0 && index > last; }
  // "scan 3", "scans 5:9", "scans 5:".
  std::string text() const;
  // Why the range asks for more than a log whose last scan is last_index holds ("no scans in
  // 5:9: the last is scan 2", "scans 2:9 run past the end: the last is scan 2"); nothing when
  // it does not. A range to the end never does.
  std::optional<std::string> beyond(long last_index) const;
};

// The range text into range: ok, or a usage error that says why it is no range.
rimo_status::Status parseScanRange(const std::string& text, ScanRange& range);

// How far a run over a range has come, for the progress bar: in the range's scans when it
// has a last one (a short range of a long log moves the bar), otherwise in lines of the log.
class RangeProgress {
 public:
  // range: null for the whole log.
  explicit RangeProgress(const ScanRange* range) : range_(range) {}
  bool byScans() const { return range_ != nullptr && range_->last >= 0; }
  // The amount there is, given the log's lines (not needed by scans).
  std::uint64_t total(std::uint64_t lines) const;
  // The amount done at a scan of the log and the line of its block.
  std::uint64_t done(long scan_index, long line) const;

 private:
  const ScanRange* range_;
};

// A file name with one integer conversion for numbered pictures, e.g. "frame-%04d.png":
// "%d", "%Nd" or "%0Nd" (N up to 20) once, "%%" for a percent sign, nothing else.
class FramePattern {
 public:
  // The pattern into this: ok, or a usage error that says why it is none.
  rimo_status::Status parse(const std::string& pattern);
  // The name of picture number n.
  std::string name(long n) const;

 private:
  std::string before_;
  std::string after_;
  int width_ = 0;
  bool zeros_ = false;
};

}  // namespace rimo_log
