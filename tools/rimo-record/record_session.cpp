#include "record_session.h"

#include <chrono>
#include <cstdio>

#include "cli/program.h"
#include "cli/progress.h"
#include "recording/live_sensor.h"
#include "recording/take_scans.h"
#include "stop_signal.h"

namespace rimo_record {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStatusEvery = std::chrono::milliseconds(250);

using rimo_recording::ScansEnd;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string kib(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
  return text;
}

// The progress line on a terminal: scans, their rate and the bytes so far.
class StatusLine {
 public:
  StatusLine(const std::string& log, const rimo_recording::LogRecorder& recorder)
      : log_(log), recorder_(recorder), shown_(rimo_cli::Progress::wanted()) {}
  ~StatusLine() { clear(); }

  void update(Clock::time_point start) {
    if (!shown_ || Clock::now() - last_ < kStatusEvery) return;
    last_ = Clock::now();
    const double seconds = secondsSince(start);
    const long scans = recorder_.scansWritten();
    std::fprintf(stderr, "\r%s: %s: %ld scans, %.1f scans/s, %s   ",
                 rimo_cli::programName().c_str(), log_.c_str(), scans,
                 seconds > 0 ? static_cast<double>(scans) / seconds : 0.0,
                 kib(recorder_.bytesWritten()).c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  void clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%*s\r", 100, "");
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  const std::string& log_;
  const rimo_recording::LogRecorder& recorder_;
  const bool shown_;
  bool drawn_ = false;
  Clock::time_point last_{};
};

class Session {
 public:
  explicit Session(const RecordOptions& options) : options_(options) {}

  int run();

 private:
  ScansEnd takeScans();
  int finish(ScansEnd ending);

  const RecordOptions& options_;
  rimo_recording::LiveSensor live_;
  Clock::time_point start_;
};

int Session::run() {
  catchStopSignals();
  rimo_recording::LogRecorder& recorder = live_.recorder();
  // Refused before any sensor is touched: an output that may not be replaced.
  if (!recorder.open(options_.output, options_.force)) {
    rimo_cli::report(recorder.what());
    return recorder.refused() ? rimo_cli::kUsage : rimo_cli::kProblem;
  }
  if (!live_.connect(options_.device, options_.baudrate)) {
    rimo_cli::report(
        rimo_cli::located(options_.device, 0, std::string("no sensor: ") + live_.what()));
    return rimo_cli::kProblem;  // the recorder removes the file it opened
  }
  if (stopSignalled()) {
    rimo_cli::report("interrupted before the recording began");
    return rimo_cli::kProblem;
  }
  recorder.setScanLimit(options_.scans);
  if (!recorder.start()) {
    rimo_cli::report(recorder.what());
    return rimo_cli::kProblem;
  }
  start_ = Clock::now();
  return finish(takeScans());
}

ScansEnd Session::takeScans() {
  const rimo_recording::ScanPlan plan{options_.continuous, options_.seconds,
                                      options_.interval_msec};
  StatusLine status(options_.output, live_.recorder());
  return rimo_recording::takeScans(live_, plan, [&] {
    status.update(start_);
    return stopSignalled();
  });
}

int Session::finish(ScansEnd ending) {
  rimo_recording::LogRecorder& recorder = live_.recorder();
  // Nothing that comes while the stream is stopped is written: the log ends on the last
  // response that was complete at this moment.
  recorder.stop();
  const std::string problem = live_.lineProblem();
  live_.end();
  const bool written = recorder.finish();
  const double seconds = secondsSince(start_);
  const std::string kept = std::to_string(recorder.scansWritten()) + " scans";
  if (!written) {
    rimo_cli::report(recorder.what());
    return rimo_cli::kProblem;
  }
  if (ending == ScansEnd::Vanished) {
    rimo_cli::report(rimo_cli::located(
        options_.device, 0,
        "the sensor stopped answering" + (problem.empty() ? std::string() : " (" + problem + ")") +
            "; " + options_.output + " keeps the " + kept + " received before"));
    return rimo_cli::kProblem;
  }
  char summary[64];
  std::snprintf(summary, sizeof summary, " in %.1f s, ", seconds);
  rimo_cli::report(options_.output + ": " + kept + summary + kib(recorder.bytesWritten()));
  return rimo_cli::kSuccess;
}

}  // namespace

int record(const RecordOptions& options) { return Session(options).run(); }

}  // namespace rimo_record
