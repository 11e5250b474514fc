// Connecting, taking the stream, and a sensor that goes away: stopped on the worker, told
// as what it was (gone, silent, or talking without scans), and connected again by itself.

#include <vector>

#include "live_window_p.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCaptureEveryMsec = 10;
// A window held up for a moment (a resize, a busy machine) catches up on the scans that
// came meanwhile instead of dropping them: the controller keeps this many.
constexpr int kBufferedScans = 8;
constexpr int kMostScansPerTick = kBufferedScans + 2;
// A stream that brings no scan for this long, or for five scan periods of a slow sensor,
// has ended: the sensor went away, fell silent (a restart at another rate sounds so) or
// talks noise.
constexpr long kSilentMsec = 2000;
constexpr int kScanPeriodsSilent = 5;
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

void LiveWindow::pImpl::runOnWorker(std::function<QString()> work,
                                    std::function<void(const QString&)> done) {
  joinWorker();
  worker_ = std::thread([this, work, done] {
    const QString result = work();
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
    showMessage(vanished_ + "\n" +
                    LiveWindow::tr("Connecting to %1 again (attempt %2)...")
                        .arg(options_.device)
                        .arg(attempts_),
                false);
  } else {
    showMessage(LiveWindow::tr("Connecting to %1...").arg(options_.device), false);
  }
  const std::string device = options_.device.toLocal8Bit().toStdString();
  const long baudrate = options_.baudrate;
  runOnWorker(
      [this, device, baudrate] {
        const std::uint64_t bytes_before = live_.bytesReceived();
        if (!live_.connect(device, baudrate)) {
          const QString problem = QString::fromLocal8Bit(live_.what());
          // A port that opened heard whatever the search for the sensor's rate brought.
          connect_heard_ = live_.sensor().isConnected()
                               ? static_cast<long long>(live_.bytesReceived() - bytes_before)
                               : -1;
          live_.end();
          return problem;
        }
        live_.sensor().setCaptureMode(lumo::kContinuousCapture);
        live_.sensor().setCaptureBufferSize(kBufferedScans);
        return QString();
      },
      [this](const QString& problem) { connected(problem); });
}

void LiveWindow::pImpl::connected(const QString& problem) {
  if (!problem.isEmpty()) {
    QString text = LiveWindow::tr("Cannot connect to %1: %2").arg(options_.device, problem);
    if (connect_heard_ == 0) {
      text += " " + LiveWindow::tr("Nothing came back on the line.");
    } else if (connect_heard_ > 0) {
      text +=
          " " +
          LiveWindow::tr("Only noise came back: %1 bytes without an answer.").arg(connect_heard_);
    }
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
  // A recording that cannot be written stops at once, not at the next status.
  if (!log_path_.isEmpty() && live_.recorder().failed()) finishRecording();
  const QString ended = streamEnded();
  if (!ended.isEmpty()) sensorVanished(ended);
}

QString LiveWindow::pImpl::streamEnded() {
  const long scans = live_.recorder().scansReceived();
  if (scans != scans_seen_) {
    scans_seen_ = scans;
    bytes_at_last_scan_ = live_.bytesReceived();
    last_scan_ = Clock::now();
    return QString();
  }
  const long limit = std::max<long>(kSilentMsec, kScanPeriodsSilent * live_.sensor().scanMsec());
  if (msecSince(last_scan_) < limit) return QString();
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
  const QString recorded = finishRecording();
  view_->clear();
  scan_rate_label_->clear();
  showMessage(why, false);
  runOnWorker(
      [this] {
        live_.end();
        // Read once the capture thread has ended: a line that hung up says so.
        return QString::fromLocal8Bit(live_.lineProblem().c_str());
      },
      [this, why, recorded](const QString& line_problem) {
        vanished_ = line_problem.isEmpty() ? why
                                           : LiveWindow::tr("The sensor on %1 went away: %2")
                                                 .arg(options_.device, line_problem);
        report(recorded.isEmpty() ? vanished_ : vanished_ + " " + recorded);
        if (!recorded.isEmpty()) vanished_ += "\n" + recorded;
        reconnecting_ = true;
        attempts_ = 0;
        state_ = State::Waiting;
        connectSensor();
      });
}

void LiveWindow::pImpl::retryLater(const QString& problem) {
  state_ = State::Waiting;
  showMessage(
      vanished_ + "\n" + problem + "\n" + LiveWindow::tr("Trying again in a moment; F5 tries now."),
      true);
  retry_timer_.setSingleShot(true);
  retry_timer_.start(attempts_ < kQuickRetries ? kQuickRetryMsec : kSlowRetryMsec);
}
