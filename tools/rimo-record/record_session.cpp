#include "record_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "cli/baudrate_option.h"
#include "cli/program.h"
#include "cli/progress.h"
#include "log_check.h"
#include "recording/live_sensor.h"
#include "recording/take_scans.h"
#include "stop_signal.h"

namespace rimo_record {

namespace {

using Clock = std::chrono::steady_clock;
using rimo_recording::LiveSensor;
using rimo_recording::ScansEnd;

// How often a search waits for the signal between its tries.
constexpr auto kPoll = std::chrono::milliseconds(20);
// A sensor that sends no complete response for the recording loop's limit has gone, or
// restarted at another rate: it is looked for again so many times, this long apart, before
// the recording ends.
constexpr int kSearches = 3;
constexpr auto kBetweenSearches = std::chrono::seconds(1);
constexpr auto kStatusEvery = std::chrono::milliseconds(250);

enum class Ending { AsAsked, Vanished, Noise, WriteFailed };

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string kib(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
  return text;
}

// A sentence of the library's as a clause of a message of ours: without its full stop.
std::string clause(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string counted(long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The recording's progress line on a terminal: the log, scans, their rate and the bytes on
// disk.
std::string progressText(const rimo_recording::LogRecorder& recorder, Clock::time_point start) {
  const double seconds = secondsSince(start);
  const long scans = recorder.scansWritten();
  char rate[48];
  std::snprintf(rate, sizeof rate, "%ld scans, %.1f scans/s, ", scans,
                seconds > 0 ? static_cast<double>(scans) / seconds : 0.0);
  return recorder.currentLog() + ": " + rate + kib(recorder.bytesWritten());
}

class Session {
 public:
  explicit Session(const RecordOptions& options) : options_(options) {}

  int run();

 private:
  std::string connectProblem() const;
  rimo_recording::ScanPlan plan() const {
    // The time is kept here, across the searches for a sensor that fell silent.
    return rimo_recording::ScanPlan{options_.continuous, 0, options_.interval_msec};
  }
  Ending takeScans();
  bool findAgain(bool noise, rimo_cli::ProgressLine& status);
  bool timeIsUp() const { return options_.seconds > 0 && secondsSince(start_) >= options_.seconds; }
  int finish(Ending ending);
  int tellDamage();
  std::string located(const std::string& text) const {
    return rimo_cli::located(options_.device, 0, text);
  }

  const RecordOptions& options_;
  LiveSensor live_;
  Clock::time_point start_;
};

int Session::run() {
  catchStopSignals();
  rimo_recording::LogRecorder& recorder = live_.recorder();
  // Refused before any sensor is touched: an output that may not be replaced.
  if (!recorder.open(options_.output, options_.force, options_.split))
    return rimo_cli::exitWith(recorder.status());
  if (!live_.connect(options_.device, options_.baudrate)) {
    rimo_cli::report(located(connectProblem()));
    return rimo_cli::kProblem;  // the recorder removes the file it opened
  }
  if (stopSignalled()) {
    rimo_cli::report("interrupted before the recording began");
    return rimo_cli::kProblem;
  }
  const int period = live_.sensor().scanMsec();
  for (const double limit : {options_.seconds, options_.split.seconds}) {
    if (limit > 0 && limit * 1000 < period) {
      char text[96];
      std::snprintf(text, sizeof text, "%g s is shorter than one scan of the sensor (%d ms)", limit,
                    period);
      rimo_cli::report(text);
      return rimo_cli::kUsage;
    }
  }
  recorder.setScanLimit(options_.scans);
  if (!recorder.start()) {
    rimo_cli::report(recorder.what());
    return rimo_cli::kProblem;
  }
  start_ = Clock::now();
  return finish(takeScans());
}

// Why the connect failed, as the line showed it.
std::string Session::connectProblem() const {
  const std::string rates = "at " + rimo_cli::sensorBaudrates() + " baud";
  switch (live_.failure()) {
    case LiveSensor::Failure::Device:
      return clause(live_.what());
    case LiveSensor::Failure::Silent:
      return "no sensor answers: the line stayed silent " + rates;
    case LiveSensor::Failure::Noise:
      return "no sensor answers: only noise came back " + rates + " (" +
             counted(static_cast<long>(live_.bytesReceived()), "byte", "bytes") + ")";
    default:
      return "no sensor: " + clause(live_.what());
  }
}

Ending Session::takeScans() {
  rimo_cli::ProgressLine status(std::chrono::milliseconds(0), kStatusEvery);
  for (;;) {
    const ScansEnd end = rimo_recording::takeScans(live_, plan(), [&] {
      if (status.due()) status.draw(progressText(live_.recorder(), start_));
      return stopSignalled() || timeIsUp();
    });
    if (end == ScansEnd::AsAsked) return Ending::AsAsked;
    if (end == ScansEnd::WriteFailed) return Ending::WriteFailed;
    // Bytes that make no response are noise; a line without them has no sensor on it, nor
    // has one that hung up, whatever came last (the start of a response the pulled cable cut).
    const bool noise =
        !live_.lineProblem() &&
        live_.msecSinceLastByte() < rimo_recording::silenceLimitMsec(live_.sensor(), plan());
    if (findAgain(noise, status)) continue;
    if (stopSignalled()) return Ending::AsAsked;
    return noise ? Ending::Noise : Ending::Vanished;
  }
}

// A sensor that restarted (at another rate, after its power came back) is found again by
// the rate search of a new connect; the recording goes on in the same log, with the
// parameters read again. Nothing is written while it is looked for.
bool Session::findAgain(bool noise, rimo_cli::ProgressLine& status) {
  rimo_recording::LogRecorder& recorder = live_.recorder();
  recorder.stop();
  status.clear();
  const std::string what = noise ? "only noise on the line" : "the line is silent";
  const long silent = rimo_recording::silenceLimitMsec(live_.sensor(), plan());
  for (int search = 1; search <= kSearches && !stopSignalled(); ++search) {
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%g s", static_cast<double>(silent) / 1000);
    rimo_cli::report(located("no response for " + std::string(seconds) + ", " + what +
                             "; looking for the sensor again (" + std::to_string(search) + " of " +
                             std::to_string(kSearches) + ")"));
    if (live_.connect(options_.device, options_.baudrate)) {
      const lumo::Connection* line = live_.sensor().connection();
      rimo_cli::report(located("found again at " + std::to_string(line->baudrate()) +
                               " baud; the recording goes on"));
      // Single shots: the laser goes on before the recording does. A laser-on answer in the
      // middle of a log is read by the player as the answer to the next scan's request,
      // which it would then not show.
      if (!options_.continuous) live_.sensor().setLaserOutput(true);
      return recorder.start();
    }
    const Clock::time_point until = Clock::now() + kBetweenSearches;
    while (Clock::now() < until && !stopSignalled()) std::this_thread::sleep_for(kPoll);
  }
  return false;
}

int Session::finish(Ending ending) {
  rimo_recording::LogRecorder& recorder = live_.recorder();
  // Nothing that comes while the stream is stopped is written: the log ends on the last
  // response that was complete at this moment.
  recorder.stop();
  const std::optional<std::string> problem = live_.lineProblem();
  live_.end();
  const bool written = recorder.finish();
  const double seconds = secondsSince(start_);
  const std::string kept = std::to_string(recorder.scansWritten()) + " scans";
  const std::vector<std::string> logs = recorder.logs();
  const std::string log = logs.empty()       ? options_.output
                          : logs.size() == 1 ? logs.front()
                                             : logs.front() + " ... " + logs.back() + " (" +
                                                   std::to_string(logs.size()) + " logs)";
  if (!written) {
    rimo_cli::report(recorder.what());
    return rimo_cli::kProblem;
  }
  const rimo_recording::LeftOut left_out = recorder.leftOut();
  if (left_out.total() > 0) {
    std::string text = "left out, as answering no request or given up on:";
    if (left_out.stray_lines > 0) {
      text += " " + counted(left_out.stray_lines, "stray line", "stray lines");
    }
    if (left_out.cut_off > 0) {
      text += " " + counted(left_out.cut_off, "response cut off", "responses cut off");
    }
    if (left_out.too_long > 0) {
      text += " " + counted(left_out.too_long, "over-long response", "over-long responses");
    }
    rimo_cli::report(located(text));
  }
  int status = rimo_cli::kSuccess;
  if (ending == Ending::Vanished || ending == Ending::Noise) {
    const std::string why =
        ending == Ending::Noise
            ? "no response came, only noise on the line"
            : "the sensor stopped answering" + (problem ? " (" + clause(*problem) + ")" : "");
    rimo_cli::report(located(why + "; " + log + " keeps the " + kept + " received before"));
    status = rimo_cli::kProblem;
  } else {
    char summary[64];
    std::snprintf(summary, sizeof summary, " in %.1f s, ", seconds);
    rimo_cli::report(log + ": " + kept + summary + kib(recorder.bytesWritten()));
  }
  return std::max(status, tellDamage());
}

// Damaged responses are kept as they came; the log then fails rimo-log check, and says so.
int Session::tellDamage() {
  long damaged = 0;
  std::vector<std::string> damaged_logs;
  for (const std::string& log : live_.recorder().logs()) {
    const std::optional<long> count = damagedBlocks(log);
    if (!count || *count == 0) continue;
    damaged += *count;
    damaged_logs.push_back(log);
  }
  if (damaged == 0) return rimo_cli::kSuccess;
  std::string names;
  for (const std::string& log : damaged_logs) names += " " + log;
  rimo_cli::report(counted(damaged, "damaged response", "damaged responses") +
                   " kept as received; rimo-log check" + names + " names them");
  return rimo_cli::kProblem;
}

}  // namespace

int record(const RecordOptions& options) { return Session(options).run(); }

}  // namespace rimo_record
