#include "summary/log_summary.h"

#include <sys/stat.h>

#include <algorithm>

#include <lumo/log/log_decoder.h>
#include <lumo/protocol/receive_result.h>
#include "summary/log_clock.h"

namespace rimo_summary {

namespace {

// A gap is a step of more than five times the usual spacing of the scans (the median of
// the first steps) and more than five scan periods: single-shot logs are often recorded
// far slower than the sensor turns, and their usual spacing is no gap.
constexpr int kGapFactor = 5;
constexpr std::size_t kSpacingSample = 1000;

}  // namespace

struct LogSummarizer::pImpl {
  explicit pImpl(std::size_t limit) : limit_(limit) {}

  void block(const LogFeeder::Block& block) {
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

  void damage(const LogFeeder::Damage& damage) {
    s_.damaged.add({damage.block, damage.line, damage.what}, limit_);
    // The parameters in force still come from the block taken before.
    if (damage.kind == LogFeeder::DamageKind::BadParameters) parameter_line_ = taken_line_;
  }

  void scan(const LogFeeder::Scan& scan, int scan_msec) {
    if (scan.count > 0) ++s_.shown_scans;
    countKind(scan.reception);
    parameters(scan, scan_msec);
    if (scan.timestamp_usable) time(scan);
  }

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

  void parameters(const LogFeeder::Scan& scan, int scan_msec) {
    if (scan.index == 0) {
      s_.start = scan.parameter;
      s_.start_line = parameter_line_;
      period_ms_ = scan_msec;
    } else if (scan.parameter != previous_) {
      s_.changes.add({scan.index, parameter_line_, scan.parameter}, limit_);
    }
    previous_ = scan.parameter;
  }

  void time(const LogFeeder::Scan& scan) {
    const long stamp = scan.timestamp;
    const LogClock::Step kind = clock_.add(stamp);
    ++s_.timed_scans;
    s_.last_time = stamp;
    s_.wraps = clock_.wraps();
    if (kind == LogClock::Step::kFirst) {
      s_.first_time = stamp;
      return;
    }
    const long step = clock_.step();
    // A step back begins a new stretch: the span and the rate are those of the stretches.
    if (kind == LogClock::Step::kBack) {
      ++s_.steps_back;
    } else {
      s_.span_ms += step;
    }
    const TimeGap candidate{scan.index, scan.line, step};
    if (s_.gap_threshold_ms > 0) {
      judge(candidate);
      return;
    }
    sample_.push_back(candidate);
    if (sample_.size() == kSpacingSample) settleThreshold();
  }

  // After the last scan: a log shorter than the sample is judged by what it has.
  void finish() {
    if (s_.gap_threshold_ms == 0 && !sample_.empty()) settleThreshold();
  }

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

  LogSummary s_;
  std::size_t limit_;
  long parameter_line_ = 0;  // of the parameter block in force; 0 for the player's own
  long taken_line_ = 0;      // the same before the block being read
  lumo::SensorParameter previous_;
  LogClock clock_;
  int period_ms_ = 1;            // of the parameters at the start
  std::vector<TimeGap> sample_;  // the first steps, until the threshold is settled
};

double LogSummary::scanRate() const {
  if (span_ms <= 0) return 0.0;
  // The steps within the stretches, over the time they take.
  return static_cast<double>(timed_scans - 1 - steps_back) * 1000.0 / static_cast<double>(span_ms);
}

LogSummarizer::LogSummarizer(const std::string& path, std::size_t limit)
    : pimpl_(std::make_unique<pImpl>(limit)) {
  LogSummary& summary = pimpl_->s_;
  summary.file = path;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0)
    summary.bytes = static_cast<std::uint64_t>(status.st_size);
}

LogSummarizer::~LogSummarizer() = default;

void LogSummarizer::block(const LogFeeder::Block& block) { pimpl_->block(block); }

void LogSummarizer::damage(const LogFeeder::Damage& damage) { pimpl_->damage(damage); }

void LogSummarizer::scan(const LogFeeder::Scan& scan, int scan_msec) {
  pimpl_->scan(scan, scan_msec);
}

LogSummary LogSummarizer::finish(bool read_error, long line) {
  pimpl_->finish();
  LogSummary summary = std::move(pimpl_->s_);
  summary.read_error = read_error;
  summary.read_error_line = line;
  return summary;
}

namespace {

// Passes the feeder's reports on to the summarizer.
class Relay : public LogFeeder::Observer {
 public:
  explicit Relay(LogSummarizer& summarizer) : summarizer_(summarizer) {}
  void blockRead(const LogFeeder::Block& block) override { summarizer_.block(block); }
  void damageFound(const LogFeeder::Damage& damage) override { summarizer_.damage(damage); }

 private:
  LogSummarizer& summarizer_;
};

}  // namespace

LogSummary summarize(const std::string& path, std::size_t limit) {
  LogSummarizer summarizer(path, limit);
  Relay relay(summarizer);
  LogDecoder log(path);
  log.setObserver(&relay);
  std::vector<long> data;
  while (log.next(data)) summarizer.scan(log.scan(), log.sensor().scanMsec());
  const RimoLogReader& reader = log.reader();
  return summarizer.finish(!reader.eof() && reader.failed(), reader.blockLine());
}

}  // namespace rimo_summary
