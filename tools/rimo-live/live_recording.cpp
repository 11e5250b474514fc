// Recordings: started and finished by the record action, shown in the status bar while
// they run, and stopped at once, with the whole reason told, when one cannot be written.

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSignalBlocker>

#include "live_window_p.h"

namespace {

// A text that ends as a sentence does, with one full stop: reasons come from the system
// ("No space left on device") and from the libraries ("device hung up.") either way.
QString sentence(const QString& text) {
  if (text.isEmpty() || text.endsWith('.') || text.endsWith('!') || text.endsWith('?')) {
    return text;
  }
  return text + '.';
}

QString durationText(long long msec) {
  const long long seconds = msec / 1000;
  const QString minutes_seconds =
      QStringLiteral("%1:%2")
          .arg(seconds / 60 % 60, seconds >= 3600 ? 2 : 1, 10, QChar('0'))
          .arg(seconds % 60, 2, 10, QChar('0'));
  if (seconds < 3600) return minutes_seconds;
  return QStringLiteral("%1:%2").arg(seconds / 3600).arg(minutes_seconds);
}

}  // namespace

void LiveWindow::pImpl::watchRecorder() {
  live_.recorder().onFailure([this] {
    // On the thread that wrote: the window stops the recording on its own, at once.
    QMetaObject::invokeMethod(
        window_,
        [this] {
          if (!log_path_.isEmpty()) finishRecording();
        },
        Qt::QueuedConnection);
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
    recording_label_->setFullText(why);
  };
  if (state_ != State::Streaming || !log_path_.isEmpty()) {
    refuse(LiveWindow::tr("Nothing to record: no sensor is connected."));
    return;
  }
  const QString path = nextLogPath();
  rimo_recording::LogRecorder& recorder = live_.recorder();
  if (!recorder.begin(path.toLocal8Bit().toStdString(), false)) {
    refuse(LiveWindow::tr("Cannot record: %1")
               .arg(sentence(QString::fromLocal8Bit(recorder.what().c_str()))));
    return;
  }
  log_path_ = path;
  recording_since_ = Clock::now();
  showRecordingStatus();
}

QString LiveWindow::pImpl::finishRecording() {
  if (log_path_.isEmpty()) return QString();
  rimo_recording::LogRecorder& recorder = live_.recorder();
  // After a failed write the recorder has kept what reached the disk, and says where.
  const bool kept = recorder.finish();
  const QString text =
      kept ? LiveWindow::tr("Recorded to %1, scans: %2").arg(log_path_).arg(recorder.scansWritten())
           : LiveWindow::tr("Recording stopped: %1")
                 .arg(sentence(QString::fromLocal8Bit(recorder.what().c_str())));
  log_path_.clear();
  const QSignalBlocker quiet(record_action_);
  record_action_->setChecked(false);
  recording_label_->setFullText(text);
  recording_figures_label_->clear();
  if (!kept) tellFailure(text);
  if (reconnecting_) {
    away_recorded_ = text;
    showAway();
  }
  return text;
}

void LiveWindow::pImpl::showRecordingStatus() {
  if (log_path_.isEmpty()) return;
  rimo_recording::LogRecorder& recorder = live_.recorder();
  if (recorder.failed()) {
    finishRecording();
    return;
  }
  recording_label_->setFullText(LiveWindow::tr("Recording to %1").arg(log_path_),
                                log_path_.mid(log_path_.lastIndexOf('/')));
  const long long msec =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - recording_since_)
          .count();
  recording_figures_label_->setText(LiveWindow::tr("%1, scans: %2, %3")
                                        .arg(durationText(msec))
                                        .arg(recorder.scansWritten())
                                        .arg(window_->locale().formattedDataSize(
                                            static_cast<qint64>(recorder.bytesWritten()), 1)));
}

void LiveWindow::pImpl::report(const QString& text) {
  if (options_.report) options_.report(text);
}

void LiveWindow::pImpl::tellFailure(const QString& text) {
  report(text);
  if (closing_) return;
  if (failure_box_) failure_box_->close();
  auto* box =
      new QMessageBox(QMessageBox::Warning, window_->windowTitle(), text, QMessageBox::Ok, window_);
  box->setObjectName("failure_box_");
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The sensor and the picture go on while it shows.
  box->setWindowModality(Qt::NonModal);
  box->show();
  failure_box_ = box;
}

QString LiveWindow::pImpl::nextLogPath() const {
  const QDir folder(options_.record_folder.isEmpty() ? QDir::currentPath()
                                                     : options_.record_folder);
  const QString stem = QStringLiteral("rimo-live-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString path = folder.filePath(stem + ".log");
  for (int n = 2; QFileInfo::exists(path); ++n) {
    path = folder.filePath(stem + "-" + QString::number(n) + ".log");
  }
  return path;
}
