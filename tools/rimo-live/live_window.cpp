/*
 * Runs the live view as a small state machine: a worker thread connects and stops the sensor, and
 * in between two timers on the window's thread take scans and refresh the status bar. A worker job
 * reports back through a queued call that joins the thread before the state moves on, so live_
 * changes hands together with state_. Widgets are built before actions, and both before the first
 * connect, as each step uses what the one before created. Silence on the line finishes a
 * recording, stops the sensor and leads back to the message page, where the user can connect
 * again.
 */
#include "live_window.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <vector>

#include "live_window_p.h"

namespace {

constexpr int kCaptureEveryMsec = 10;
constexpr int kStatusEveryMsec = 500;
// A window held up for a moment (a resize, a busy machine) catches up on the scans that
// came meanwhile instead of dropping them: the controller keeps this many.
constexpr int kBufferedScans = 8;
// Ten: a full buffer of 8 and two more that may arrive while it is drained. The bound lets a tick
// end even if scans keep coming, so the event loop gets its turn.
constexpr int kMostScansPerTick = kBufferedScans + 2;
// A sensor that sends nothing for this long has gone (or stopped answering).
constexpr long kSilentMsec = 2000;
constexpr int kContinuousMode = 1;

}  // namespace

LiveWindow::pImpl::pImpl(LiveWindow* window, const Options& options)
    : window_(window), options_(options) {}

void LiveWindow::pImpl::buildWidgets() {
  view_ = new DaxDrawWidget(window_);
  view_->setObjectName("view_");
  message_ = new QLabel(window_);
  message_->setObjectName("message_");
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  // Has no text yet: buildActions() copies it from the connect action, so that both read alike.
  connect_button_ = new QPushButton(window_);
  connect_button_->setObjectName("connect_button_");
  auto* message_page = new QWidget(window_);
  auto* layout = new QVBoxLayout(message_page);
  layout->addStretch();
  layout->addWidget(message_);
  layout->addWidget(connect_button_, 0, Qt::AlignHCenter);
  layout->addStretch();
  // The order of the pages matters: the view is page 0 and the message page 1, which showMessage()
  // selects by number.
  pages_ = new QStackedWidget(window_);
  pages_->addWidget(view_);
  pages_->addWidget(message_page);
  window_->setCentralWidget(pages_);

  QStatusBar* status = window_->statusBar();
  recording_label_ = new QLabel(window_);
  device_label_ = new QLabel(options_.device, window_);
  rate_label_ = new QLabel(window_);
  scan_rate_label_ = new QLabel(window_);
  position_label_ = new QLabel(window_);
  // Keeps room for a sign and five digits in both coordinates, so that the labels beside it do not
  // shift as the pointer moves or leaves the view.
  position_label_->setMinimumWidth(
      position_label_->fontMetrics().horizontalAdvance(QStringLiteral("x -00000 mm, y -00000 mm")));
  status->addWidget(recording_label_, 1);
  for (QLabel* label : {device_label_, rate_label_, scan_rate_label_, position_label_}) {
    status->addPermanentWidget(label);
  }
  QObject::connect(view_, &DaxDrawWidget::position, window_,
                   [this](bool active, long x_mm, long y_mm) { showPosition(active, x_mm, y_mm); });
}

void LiveWindow::pImpl::buildActions() {
  auto action = [this](const QString& text, const char* name, const QKeySequence& keys) {
    auto* made = new QAction(text, window_);
    made->setObjectName(name);
    made->setShortcut(keys);
    return made;
  };
  record_action_ =
      action(LiveWindow::tr("Record"), "record_action_", QKeySequence(QStringLiteral("Ctrl+R")));
  record_action_->setCheckable(true);
  record_action_->setToolTip(
      LiveWindow::tr("Record the sensor's responses into a log the player plays"));
  pause_action_ = action(LiveWindow::tr("Pause"), "pause_action_", QKeySequence(Qt::Key_Space));
  pause_action_->setCheckable(true);
  pause_action_->setToolTip(LiveWindow::tr("Hold the picture; the sensor and a recording go on"));
  connect_action_ =
      action(LiveWindow::tr("Connect Again"), "connect_action_", QKeySequence(Qt::Key_F5));
  reset_view_action_ = action(LiveWindow::tr("Reset View"), "reset_view_action_",
                              QKeySequence(QStringLiteral("Ctrl+0")));
  quit_action_ = action(LiveWindow::tr("Quit"), "quit_action_", QKeySequence::Quit);
  connect_button_->setText(connect_action_->text());

  QToolBar* tools = window_->addToolBar(LiveWindow::tr("Live"));
  tools->setObjectName("tool_bar_");
  tools->setMovable(false);
  for (QAction* each :
       {record_action_, pause_action_, connect_action_, reset_view_action_, quit_action_}) {
    // Being added to a widget is also what makes an action's shortcut work; having the window as
    // parent is not enough.
    tools->addAction(each);
  }

  // toggled also fires when code calls setChecked(), which is why setRecording() and
  // finishRecording() block the action's signals while they uncheck it.
  QObject::connect(record_action_, &QAction::toggled, window_,
                   [this](bool on) { setRecording(on); });
  QObject::connect(pause_action_, &QAction::toggled, window_, [this](bool on) { paused_ = on; });
  QObject::connect(connect_action_, &QAction::triggered, window_, [this] { connectSensor(); });
  // Goes through the action, so a click does nothing while the action is disabled.
  QObject::connect(connect_button_, &QPushButton::clicked, connect_action_, &QAction::trigger);
  QObject::connect(reset_view_action_, &QAction::triggered, view_, &DaxDrawWidget::resetView);
  QObject::connect(quit_action_, &QAction::triggered, window_, &QWidget::close);

  capture_timer_.setInterval(kCaptureEveryMsec);
  QObject::connect(&capture_timer_, &QTimer::timeout, window_, [this] { takeScans(); });
  status_timer_.setInterval(kStatusEveryMsec);
  QObject::connect(&status_timer_, &QTimer::timeout, window_, [this] { updateStatus(); });
}

// One job at a time: the earlier thread is joined first, because assigning to a std::thread that
// is still joinable terminates the program. work must not touch widgets; what it has to say
// travels as its result to done, which may.
void LiveWindow::pImpl::runOnWorker(std::function<QString()> work,
                                    std::function<void(const QString&)> done) {
  joinWorker();
  worker_ = std::thread([this, work, done] {
    const QString result = work();
    // Handed to the window's thread; dropped unread if the window has gone meanwhile.
    QMetaObject::invokeMethod(
        window_,
        [this, done, result] {
          // The thread has nothing left to do after posting this call, so the join is short. It
          // also leaves worker_ free for done to start another job.
          joinWorker();
          done(result);
        },
        Qt::QueuedConnection);
  });
}

// May be called at any time, as worker_ is joinable only between its start and its join. It blocks
// until work has returned, which in the destructor can mean waiting for a connection attempt to
// end.
void LiveWindow::pImpl::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

void LiveWindow::pImpl::connectSensor() {
  // In any other state live_ is in use already, and a second job would have to wait in
  // joinWorker() with the window frozen.
  if (state_ != State::Idle) return;
  state_ = State::Connecting;
  connect_action_->setEnabled(false);
  view_->clear();
  rate_label_->clear();
  scan_rate_label_->clear();
  showMessage(LiveWindow::tr("Connecting to %1...").arg(options_.device), false);
  // Copied for the worker, which then needs no member but live_.
  const std::string device = options_.device.toLocal8Bit().toStdString();
  const long baudrate = options_.baudrate;
  runOnWorker(
      [this, device, baudrate] {
        // The result carries the outcome: an empty string for success, otherwise the reason shown
        // to the user.
        if (!live_.connect(device, baudrate)) return QString::fromLocal8Bit(live_.what());
        live_.sensor().setCaptureMode(kContinuousMode);
        live_.sensor().setCaptureBufferSize(kBufferedScans);
        return QString();
      },
      [this](const QString& problem) { connected(problem.isEmpty(), problem); });
}

void LiveWindow::pImpl::connected(bool ok, const QString& problem) {
  if (!ok) {
    state_ = State::Idle;
    showMessage(LiveWindow::tr("Cannot connect to %1: %2").arg(options_.device, problem), true);
    return;
  }
  state_ = State::Streaming;
  const lumo::Connection* line = live_.sensor().connection();
  // The rate comes from the connection itself, not from the options; without a connection object
  // it reads 0 baud.
  rate_label_->setText(LiveWindow::tr("%1 baud").arg(line != nullptr ? line->baudrate() : 0));
  // Has to come before the capture timer starts, as its first tick already asks silentFor().
  live_.recorder().noteSilenceStart();
  pages_->setCurrentWidget(view_);
  // The first rate is measured from this count and this instant; otherwise updateStatus() would
  // divide by the time since the clock's epoch or since an earlier connection.
  scans_at_last_status_ = live_.recorder().scansReceived();
  last_status_ = std::chrono::steady_clock::now();
  capture_timer_.start();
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
    // Scans are taken while paused too, only not drawn: the buffer keeps emptying, and the picture
    // resumes with present scans instead of old ones.
    if (paused_) continue;
    view_->addScan(data, &sensor, static_cast<int>(timestamp));
    ++scans_drawn_;
    added = true;
  }
  // One repaint for all scans of the tick, not one for each.
  if (added) view_->update();
  // Comes last because sensorVanished() hands live_ to the worker, after which this thread must
  // leave the sensor alone.
  if (live_.silentFor(kSilentMsec)) sensorVanished();
}

// Finishes the recording while this thread still has live_, then lets the worker stop the sensor.
// The first message offers no way to connect, since the worker is busy; the second replaces it
// with the reason, if there is one, and the outcome of the recording.
void LiveWindow::pImpl::sensorVanished() {
  capture_timer_.stop();
  status_timer_.stop();
  state_ = State::Stopping;
  const QString recorded = finishRecording();
  view_->clear();
  scan_rate_label_->clear();
  showMessage(LiveWindow::tr("The sensor on %1 stopped answering.").arg(options_.device), false);
  runOnWorker(
      [this] {
        const std::string problem = live_.lineProblem();
        live_.end();
        return QString::fromLocal8Bit(problem.c_str());
      },
      [this, recorded](const QString& problem) {
        // Idle has to be set by the time the user can connect again, as connectSensor() ignores
        // requests in any other state.
        state_ = State::Idle;
        QString text =
            problem.isEmpty()
                ? LiveWindow::tr("The sensor on %1 stopped answering.").arg(options_.device)
                : LiveWindow::tr("The sensor on %1 stopped answering (%2).")
                      .arg(options_.device, problem);
        if (!recorded.isEmpty()) text += "\n" + recorded;
        showMessage(text, true);
      });
}

void LiveWindow::pImpl::setRecording(bool on) {
  if (!on) {
    finishRecording();
    return;
  }
  auto refuse = [this](const QString& why) {
    const QSignalBlocker quiet(record_action_);
    record_action_->setChecked(false);
    recording_label_->setText(why);
  };
  if (state_ != State::Streaming || !log_path_.isEmpty()) {
    refuse(LiveWindow::tr("Nothing to record: no sensor is connected."));
    return;
  }
  const QString path = nextLogPath();
  rimo_recording::LogRecorder& recorder = live_.recorder();
  if (!recorder.begin(path.toLocal8Bit().toStdString(), false)) {
    refuse(
        LiveWindow::tr("Cannot record: %1").arg(QString::fromLocal8Bit(recorder.what().c_str())));
    return;
  }
  // Set only once begin() has succeeded: a path here is what tells finishRecording() and
  // updateStatus() that a recording is in progress.
  log_path_ = path;
  // Shows the file at once instead of at the next status tick, up to 500 ms later.
  updateStatus();
}

// Reached from the record action, a vanished sensor, a failed write and the destructor. Without a
// recording it returns an empty string and leaves the status bar as it is.
QString LiveWindow::pImpl::finishRecording() {
  if (log_path_.isEmpty()) return QString();
  rimo_recording::LogRecorder& recorder = live_.recorder();
  const bool written = recorder.finish();
  const QString text =
      written
          ? LiveWindow::tr("Recorded to %1, scans: %2").arg(log_path_).arg(recorder.scansWritten())
          : LiveWindow::tr("The recording %1 could not be written: %2")
                .arg(log_path_, QString::fromLocal8Bit(recorder.what().c_str()));
  // Cleared after the text has used it; from here on a further call finds nothing to finish.
  log_path_.clear();
  const QSignalBlocker quiet(record_action_);
  record_action_->setChecked(false);
  recording_label_->setText(text);
  return text;
}

QString LiveWindow::pImpl::nextLogPath() const {
  const QDir folder(options_.record_folder.isEmpty() ? QDir::currentPath()
                                                     : options_.record_folder);
  const QString stem = QStringLiteral("rimo-live-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString path = folder.filePath(stem + ".log");
  // Two recordings within one second would share a name: if rimo-live-DATE-TIME.log exists, the
  // same name ending in -2.log is tried, then -3.log.
  for (int n = 2; QFileInfo::exists(path); ++n) {
    path = folder.filePath(stem + "-" + QString::number(n) + ".log");
  }
  return path;
}

void LiveWindow::pImpl::showMessage(const QString& text, bool can_connect) {
  message_->setText(text);
  connect_button_->setVisible(can_connect);
  connect_action_->setEnabled(can_connect);
  pages_->setCurrentIndex(1);
}

void LiveWindow::pImpl::updateStatus() {
  rimo_recording::LogRecorder& recorder = live_.recorder();
  const auto now = std::chrono::steady_clock::now();
  // Uses the time really elapsed, because ticks may come late and setRecording() calls this
  // between them: 20 scans in 0.5 s show as 40.0 scans/s.
  const double seconds = std::chrono::duration<double>(now - last_status_).count();
  const long received = recorder.scansReceived();
  if (seconds > 0) {
    const double rate = static_cast<double>(received - scans_at_last_status_) / seconds;
    scan_rate_label_->setText(LiveWindow::tr("%1 scans/s").arg(rate, 0, 'f', 1));
  }
  scans_at_last_status_ = received;
  last_status_ = now;
  if (log_path_.isEmpty()) return;
  // A recording that failed is ended here, with its reason in the status bar; the live picture
  // goes on.
  if (recorder.failed()) {
    finishRecording();
  } else {
    recording_label_->setText(
        LiveWindow::tr("Recording to %1, scans: %2").arg(log_path_).arg(recorder.scansWritten()));
  }
}

void LiveWindow::pImpl::showPosition(bool active, long x_mm, long y_mm) {
  if (!active) {
    position_label_->clear();
    return;
  }
  position_label_->setText(LiveWindow::tr("x %1 mm, y %2 mm").arg(x_mm).arg(y_mm));
}

LiveWindow::LiveWindow(const Options& options, QWidget* parent)
    : QMainWindow(parent), pimpl_(std::make_unique<pImpl>(this, options)) {
  setWindowTitle(tr("Rimo Live - %1").arg(options.device));
  resize(800, 600);
  pimpl_->buildWidgets();
  pimpl_->buildActions();
  // The outcome arrives as a queued call, so the window stays on its connecting message until the
  // event loop runs.
  pimpl_->connectSensor();
}

// The order matters: with the timers stopped and the worker joined, live_ belongs to this thread
// alone, and the recording is finished before the sensor is ended. The labels finishRecording()
// writes to still exist, as the base class deletes them later.
LiveWindow::~LiveWindow() {
  pImpl& self = *pimpl_;
  self.capture_timer_.stop();
  self.status_timer_.stop();
  self.joinWorker();
  self.finishRecording();
  self.live_.end();
}

LiveWindow::pImpl& liveState(LiveWindow& window) { return *window.pimpl_; }
