// Connecting, taking the stream, and a sensor that goes away: stopped on the worker, told
// as what it was (gone, silent, or talking without scans), and connected again by itself;
// a recording waits for it and goes on in the same log, as rimo-record's does.

#include <QStringList>
#include <vector>

#include "live_window_p.h"
#include "recording/take_scans.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCaptureEveryMsec = 10;
// A window held up for a moment (a resize, a busy machine) catches up on the scans that
// came meanwhile instead of dropping them: the controller keeps this many.
constexpr int kBufferedScans = 8;
constexpr int kMostScansPerTick = kBufferedScans + 2;
// How soon a sensor that went away is tried again: at once, then every second for a
// while, then every few seconds.
constexpr int kQuickRetries = 10;
constexpr int kQuickRetryMsec = 1000;
constexpr int kSlowRetryMsec = 5000;

long msecSince(Clock::time_point then) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then).count());
}

}  // namespace

void LiveWindow::pImpl::runOnWorker(std::function<std::optional<QString>()> work,
                                    std::function<void(const std::optional<QString>&)> done) {
  joinWorker();
  worker_ = std::thread([this, work, done] {
    const std::optional<QString> result = work();
    // Handed to the window's thread; dropped unread if the window has gone meanwhile.
    QMetaObject::invokeMethod(
        window_,
        [this, done, result] {
          joinWorker();
          done(result);
        },
        Qt::QueuedConnection);
  });
}

void LiveWindow::pImpl::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

void LiveWindow::pImpl::connectSensor() {
  if (state_ != State::Idle && state_ != State::Waiting) return;
  retry_timer_.stop();
  state_ = State::Connecting;
  connect_action_->setEnabled(false);
  view_->clear();
  rate_label_->clear();
  scan_rate_label_->clear();
  if (reconnecting_) {
    ++attempts_;
    attempt_line_ = LiveWindow::tr("Connecting to %1 again (attempt %2)...")
                        .arg(options_.device)
                        .arg(attempts_);
    showAway();
  } else {
    showMessage(LiveWindow::tr("Connecting to %1...").arg(options_.device), false);
  }
  const std::string device = options_.device.toLocal8Bit().toStdString();
  const long baudrate = options_.baudrate;
  runOnWorker(
      [this, device, baudrate]() -> std::optional<QString> {
        if (!live_.connect(device, baudrate)) {
          const QString problem = QString::fromLocal8Bit(live_.what());
          live_.end();
          return problem;
        }
        live_.sensor().setCaptureMode(lumo::kContinuousCapture);
        live_.sensor().setCaptureBufferSize(kBufferedScans);
        return std::nullopt;
      },
      [this](const std::optional<QString>& problem) { connected(problem); });
}

// What a failed connect found on the line, the library's reason where it has the better one.
QString LiveWindow::pImpl::connectProblem(const QString& what) const {
  switch (live_.failure()) {
    case rimo_recording::LiveSensor::Failure::Silent:
      return LiveWindow::tr("Cannot connect to %1: nothing came back at any rate.")
          .arg(options_.device);
    case rimo_recording::LiveSensor::Failure::Noise:
      return LiveWindow::tr("Cannot connect to %1: only noise came back at every rate (%2 bytes).")
          .arg(options_.device)
          .arg(live_.bytesReceived());
    default:
      return LiveWindow::tr("Cannot connect to %1: %2").arg(options_.device, what);
  }
}

void LiveWindow::pImpl::connected(const std::optional<QString>& problem) {
  if (problem) {
    const QString text = connectProblem(*problem);
    if (reconnecting_) {
      retryLater(text);
      return;
    }
    state_ = State::Idle;
    showMessage(text, true);
    report(text);
    return;
  }
  state_ = State::Streaming;
  reconnecting_ = false;
  attempts_ = 0;
  const lumo::Connection* line = live_.sensor().connection();
  rate_label_->setText(LiveWindow::tr("%1 baud").arg(line != nullptr ? line->baudrate() : 0));
  pages_->setCurrentWidget(view_);
  scans_seen_ = live_.recorder().scansReceived();
  bytes_at_last_scan_ = live_.bytesReceived();
  last_scan_ = Clock::now();
  scans_at_last_status_ = scans_seen_;
  last_status_ = last_scan_;
  capture_timer_.start(kCaptureEveryMsec);
  status_timer_.start();
  // A recording that waited for the sensor goes on at its first scan, past the answer to the
  // stream's request, which a log holds only before the stream's first scan.
  resume_recording_ = !log_path_.isEmpty();
  showRecordingStatus();
}

void LiveWindow::pImpl::takeScans() {
  if (state_ != State::Streaming) return;
  lumo::DaxCtrl& sensor = live_.sensor();
  std::vector<long> data;
  bool added = false;
  // Never waits: the capture thread has buffered what came; the first call starts it, and
  // a call after its stream ended starts it again.
  for (int i = 0; i < kMostScansPerTick; ++i) {
    long timestamp = 0;
    if (sensor.capture(data, &timestamp) <= 0) break;
    if (paused_) continue;
    view_->addScan(data, &sensor, static_cast<int>(timestamp));
    ++scans_drawn_;
    added = true;
  }
  if (added) view_->update();
  const std::optional<QString> ended = streamEnded();
  if (ended) sensorVanished(*ended);
}

std::optional<QString> LiveWindow::pImpl::streamEnded() {
  const long scans = live_.recorder().scansReceived();
  if (scans != scans_seen_) {
    scans_seen_ = scans;
    bytes_at_last_scan_ = live_.bytesReceived();
    last_scan_ = Clock::now();
    if (resume_recording_) {
      resume_recording_ = false;
      // With the parameters the sensor has now.
      if (!log_path_.isEmpty() && !live_.recorder().start()) finishRecording();
    }
    return std::nullopt;
  }
  // As long as rimo-record waits for a response: two seconds, or a few of a slow sensor's
  // scan periods.
  const long limit = rimo_recording::silenceLimitMsec(live_.sensor(), rimo_recording::ScanPlan());
  if (msecSince(last_scan_) < limit) return std::nullopt;
  const std::uint64_t heard = live_.bytesReceived() - bytes_at_last_scan_;
  const long seconds = (limit + 999) / 1000;
  if (heard == 0) {
    return LiveWindow::tr("The sensor on %1 stopped answering: nothing came for %2 s.")
        .arg(options_.device)
        .arg(seconds);
  }
  return LiveWindow::tr("The sensor on %1 sends no scans: only noise came for %2 s (%3 bytes).")
      .arg(options_.device)
      .arg(seconds)
      .arg(heard);
}

void LiveWindow::pImpl::sensorVanished(const QString& why) {
  capture_timer_.stop();
  status_timer_.stop();
  state_ = State::Stopping;
  // Nothing is written while the sensor is away; the log stays open for its return.
  if (!log_path_.isEmpty()) live_.recorder().stop();
  view_->clear();
  scan_rate_label_->clear();
  showMessage(why, false);
  runOnWorker(
      [this]() -> std::optional<QString> {
        live_.end();
        // Read once the capture thread has ended: a line that hung up says so.
        const std::optional<std::string> problem = live_.lineProblem();
        if (!problem) return std::nullopt;
        return QString::fromLocal8Bit(problem->c_str());
      },
      [this, why](const std::optional<QString>& line_problem) {
        vanished_ = !line_problem ? why
                                  : LiveWindow::tr("The sensor on %1 went away: %2")
                                        .arg(options_.device, *line_problem);
        away_recorded_.clear();
        const QString recording = awayRecording();
        report(recording.isEmpty() ? vanished_ : vanished_ + " " + recording);
        showRecordingStatus();
        reconnecting_ = true;
        attempts_ = 0;
        state_ = State::Waiting;
        connectSensor();
      });
}

QString LiveWindow::pImpl::awayRecording() const {
  if (log_path_.isEmpty()) return away_recorded_;
  return LiveWindow::tr("The recording %1 goes on when the sensor is back; Ctrl+R ends it.")
      .arg(log_path_);
}

void LiveWindow::pImpl::showAway() {
  QStringList lines{vanished_, awayRecording(), attempt_line_};
  lines.removeAll(QString());
  showMessage(lines.join('\n'), state_ == State::Waiting);
}

void LiveWindow::pImpl::retryLater(const QString& problem) {
  state_ = State::Waiting;
  attempt_line_ = problem + "\n" + LiveWindow::tr("Trying again in a moment; F5 tries now.");
  showAway();
  retry_timer_.setSingleShot(true);
  retry_timer_.start(attempts_ < kQuickRetries ? kQuickRetryMsec : kSlowRetryMsec);
}
