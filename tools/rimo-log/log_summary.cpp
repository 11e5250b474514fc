#include "log_summary.h"

#include <sys/stat.h>

#include <algorithm>

#include <lumo/protocol/receive_result.h>
#include <lumo/sensor/range_sensor.h>

namespace rimo_log {

namespace {

constexpr long kTimestampWrap = 1L << 24;  // the sensor counts its time stamps in 24 bits
// A gap is a step of more than five times the usual spacing of the scans (the median of
// the first steps) and more than five scan periods: single-shot logs are often recorded
// far slower than the sensor turns, and their usual spacing is no gap.
constexpr int kGapFactor = 5;
constexpr std::size_t kSpacingSample = 1000;

class Summarizer : public LogListener {
 public:
  Summarizer(LogSummary& summary, std::size_t limit) : s_(summary), limit_(limit) {}

  void block(const LogFeeder::Block& block) override {
    ++s_.blocks;
    switch (block.kind) {
      case LogFeeder::BlockKind::LaserOn:
        ++s_.laser_on_blocks;
        break;
      case LogFeeder::BlockKind::Parameter:
        ++s_.parameter_blocks;
        taken_line_ = parameter_line_;
        parameter_line_ = block.line;
        break;
      case LogFeeder::BlockKind::Acknowledgement:
        ++s_.acknowledgement_blocks;
        break;
      case LogFeeder::BlockKind::Scan:
        ++s_.scan_blocks;
        break;
      case LogFeeder::BlockKind::Other:
        ++s_.other_blocks;
        break;
      case LogFeeder::BlockKind::Empty:
        ++s_.empty_blocks;
        break;
    }
  }

  void damage(const LogFeeder::Damage& damage) override {
    s_.damaged.add({damage.block, damage.line, damage.what}, limit_);
    // The parameters in force still come from the block taken before.
    if (damage.kind == LogFeeder::DamageKind::BadParameters) parameter_line_ = taken_line_;
  }

  bool scan(const LogFeeder::Scan& scan, const DecodedScan& decoded) override {
    if (scan.count > 0) ++s_.shown_scans;
    countKind(scan.reception);
    parameters(scan, decoded);
    if (scan.timestamp_usable) time(scan);
    return true;
  }

 private:
  void countKind(const lumo::RangeReception& r) {
    if (r.result == lumo::GxReply) ++s_.single_shot;
    if (r.result == lumo::MxReply) ++s_.continuous;
    if (r.result == lumo::MeReply) ++s_.intensity;
    if (r.group < 0) return;
    widen(s_.min_group, s_.max_group, r.group, r.group);
    widen(s_.first_step, s_.last_step, r.first_step, r.last_step);
  }

  static void widen(int& low, int& high, int from, int to) {
    if (low < 0 || from < low) low = from;
    if (high < 0 || to > high) high = to;
  }

  void parameters(const LogFeeder::Scan& scan, const DecodedScan& decoded) {
    if (scan.index == 0) {
      s_.start = scan.parameter;
      s_.start_line = parameter_line_;
      period_ms_ = decoded.sensor->scanMsec();
    } else if (scan.parameter != previous_) {
      s_.changes.add({scan.index, parameter_line_, scan.parameter}, limit_);
    }
    previous_ = scan.parameter;
  }

  void time(const LogFeeder::Scan& scan) {
    const long stamp = scan.timestamp;
    if (s_.timed_scans++ == 0) {
      s_.first_time = stamp;
      s_.last_time = stamp;
      return;
    }
    long step = stamp - s_.last_time;
    // A drop by more than half the counter's range is the counter running over, not the
    // time going back.
    if (step < -kTimestampWrap / 2) {
      step += kTimestampWrap;
      ++s_.wraps;
    }
    s_.span_ms += step;
    s_.last_time = stamp;
    const TimeGap candidate{scan.index, scan.line, step};
    if (s_.gap_threshold_ms > 0) {
      judge(candidate);
      return;
    }
    sample_.push_back(candidate);
    if (sample_.size() == kSpacingSample) settleThreshold();
  }

 public:
  // After the last scan: a log shorter than the sample is judged by what it has.
  void finish() {
    if (s_.gap_threshold_ms == 0 && !sample_.empty()) settleThreshold();
  }

 private:
  void settleThreshold() {
    std::vector<long> steps;
    for (const TimeGap& gap : sample_) steps.push_back(gap.step_ms);
    std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2),
                     steps.end());
    const long median = steps[steps.size() / 2];
    s_.gap_threshold_ms =
        static_cast<int>(std::max(median, static_cast<long>(period_ms_)) * kGapFactor);
    for (const TimeGap& gap : sample_) judge(gap);
    sample_.clear();
    sample_.shrink_to_fit();
  }

  void judge(const TimeGap& gap) {
    if (gap.step_ms < 0 || gap.step_ms > s_.gap_threshold_ms) s_.gaps.add(gap, limit_);
  }

  LogSummary& s_;
  std::size_t limit_;
  long parameter_line_ = 0;  // of the parameter block in force; 0 for the player's own
  long taken_line_ = 0;      // the same before the block being read
  lumo::SensorParameter previous_;
  int period_ms_ = 1;            // of the parameters at the start
  std::vector<TimeGap> sample_;  // the first steps, until the threshold is settled
};

}  // namespace

LogSummary summarize(const std::string& path, std::size_t limit) {
  LogSummary summary;
  summary.file = path;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0)
    summary.bytes = static_cast<std::uint64_t>(status.st_size);
  Summarizer summarizer(summary, limit);
  const WalkResult walk = walkLog(path, summarizer, path);
  summarizer.finish();
  summary.read_error = walk.read_error;
  summary.read_error_line = walk.last_line;
  return summary;
}

}  // namespace rimo_log
