#pragma once

// What a log holds, as rimo-log info and the Python bindings tell it, gathered in one pass
// through the feeder with memory that stays flat: counts, ranges, and the first few of each
// list (damaged blocks, parameter changes, gaps) with their full numbers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lumo/log/log_feeder.h>
#include <lumo/protocol/sensor_parameter.h>

namespace rimo_summary {

struct ParameterChange {
  long scan = 0;  // the first scan decoded with them
  long line = 0;  // of the parameter block, 0 for the player's own defaults
  lumo::SensorParameter parameter;
};

struct DamagedBlock {
  long block = 0;
  long line = 0;
  std::string what;
};

struct TimeGap {
  long scan = 0;  // the scan after the gap
  long line = 0;
  long step_ms = 0;  // from the scan before; negative when the time went back
};

// A list that keeps its first `limit` entries and counts them all.
template <typename T>
struct CappedList {
  std::vector<T> first;
  long total = 0;
  void add(T entry, std::size_t limit) {
    ++total;
    if (first.size() < limit) first.push_back(std::move(entry));
  }
};

struct LogSummary {
  // The scans a second within the stretches; 0 when they span no time.
  double scanRate() const;

  std::string file;
  std::uint64_t bytes = 0;

  long blocks = 0;
  long laser_on_blocks = 0;
  long parameter_blocks = 0;
  long acknowledgement_blocks = 0;
  long scan_blocks = 0;
  long other_blocks = 0;
  long empty_blocks = 0;

  long shown_scans = 0;  // decoded into a scan the view shows
  long single_shot = 0;  // by the handler's result: GD or GS
  long continuous = 0;   // MD or MS
  long intensity = 0;    // ME
  int min_group = -1;
  int max_group = -1;
  int first_step = -1;  // the lowest first step of any echo
  int last_step = -1;   // the highest last step

  long timed_scans = 0;  // with a recorded time stamp
  long first_time = 0;
  long last_time = 0;
  long long span_ms = 0;  // of the stretches between steps back, the wraps counted
  int wraps = 0;
  long steps_back = 0;  // where the time stamps go back: one stretch of the log ends there
  // Five times the usual spacing of the scans, at least five scan periods.
  int gap_threshold_ms = 0;

  lumo::SensorParameter start;
  long start_line = 0;  // of the parameter block that set them, 0 for the defaults
  CappedList<ParameterChange> changes;
  CappedList<DamagedBlock> damaged;
  CappedList<TimeGap> gaps;

  bool read_error = false;
  long read_error_line = 0;
};

// Gathers a summary from what the feeder tells of a log, in order; lists keep at most
// `limit` entries each. For a caller that walks the log itself (with a progress bar).
class LogSummarizer {
 public:
  // Names the file and its size in the summary.
  LogSummarizer(const std::string& path, std::size_t limit);
  ~LogSummarizer();
  LogSummarizer(const LogSummarizer&) = delete;
  LogSummarizer& operator=(const LogSummarizer&) = delete;

  void block(const LogFeeder::Block& block);
  void damage(const LogFeeder::Damage& damage);
  // Every scan block after its capture; scan_msec is the scan period of the parameters in
  // force (the controller's scanMsec).
  void scan(const LogFeeder::Scan& scan, int scan_msec);
  // After the last scan; read_error: the file could not be read to its end, at line.
  LogSummary finish(bool read_error, long line);

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

// Reads the log at path through the feeder (LogDecoder); lists keep at most `limit` entries.
LogSummary summarize(const std::string& path, std::size_t limit);

}  // namespace rimo_summary
