#include "recording/take_scans.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace rimo_recording {

namespace {

using Clock = std::chrono::steady_clock;

// How often the loop looks at the stream, the limits and the caller's stop.
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr long kSilentMsec = 2000;

int periodMsec(const lumo::DaxCtrl& sensor, const ScanPlan& plan) {
  return plan.continuous || plan.interval_msec < 0 ? sensor.scanMsec() : plan.interval_msec;
}

}  // namespace

long silenceLimitMsec(const lumo::DaxCtrl& sensor, const ScanPlan& plan) {
  return std::max(kSilentMsec, 3L * periodMsec(sensor, plan));
}

ScansEnd takeScans(LiveSensor& live, const ScanPlan& plan, const std::function<bool()>& stop) {
  LogRecorder& recorder = live.recorder();
  lumo::DaxCtrl& sensor = live.sensor();
  sensor.setCaptureMode(plan.continuous ? lumo::kContinuousCapture : lumo::kSingleShotCapture);
  const auto period = std::chrono::milliseconds(periodMsec(sensor, plan));
  const long silent = silenceLimitMsec(sensor, plan);
  // The silence is counted from here: a caller may have let the sensor rest a while.
  recorder.noteSilenceStart();
  const Clock::time_point start = Clock::now();
  const auto time_is_up = [&] {
    return plan.seconds > 0 &&
           std::chrono::duration<double>(Clock::now() - start).count() >= plan.seconds;
  };
  std::vector<long> data;
  Clock::time_point next_shot = start;
  for (;;) {
    if (stop() || recorder.full() || time_is_up()) return ScansEnd::AsAsked;
    if (recorder.failed()) return ScansEnd::WriteFailed;
    if (live.silentFor(silent)) return ScansEnd::Vanished;
    if (plan.continuous) {
      // Never waits: takes what the capture thread buffered (its responses are recorded as
      // they arrive) and starts the stream again when it ended.
      sensor.capture(data, nullptr);
      std::this_thread::sleep_for(kPoll);
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now < next_shot) {
      std::this_thread::sleep_for(std::min<Clock::duration>(next_shot - now, kPoll));
      continue;
    }
    // A shot takes at most about a second, also from a sensor that has gone.
    sensor.capture(data, nullptr);
    next_shot = std::max(next_shot + period, Clock::now());
  }
}

}  // namespace rimo_recording
