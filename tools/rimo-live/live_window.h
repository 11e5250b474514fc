#pragma once

// The window of rimo-live: the scan view fed by a live sensor in continuous capture, a
// status bar with the device, the line rate, the scans per second, the pointer's position
// and the recording in progress, and actions to record the stream into a log, pause the
// picture, connect again, and choose what the view shows (a persistence of the last scans,
// points without rays).
//
// The window never waits for the serial line: connecting and stopping run on a thread of
// their own, the scans come from the controller's capture thread and are taken by a timer
// with a capture call that never waits. A sensor that stops sending scans is shown as a
// message in place of the picture that says why (gone, silent, or talking noise), and the
// window connects again by itself until the sensor answers, at whatever rate it then runs.

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

#include <lumo/protocol/baudrates.h>

class LiveWindow : public QMainWindow {
  Q_OBJECT

 public:
  struct Options {
    QString device;
    long baudrate = lumo::kDefaultBaudrate;
    QString record_folder;  // where recordings go; the working directory when empty
    // Where a failure the user must not miss is told besides the window (rimo-live writes
    // it to standard error); nowhere else when empty.
    std::function<void(const QString&)> report;
  };

  // Starts connecting at once.
  explicit LiveWindow(const Options& options, QWidget* parent = nullptr);
  // Finishes a recording in progress and stops the sensor (bounded, a few seconds at most).
  ~LiveWindow() override;

  struct pImpl;
  friend pImpl& liveState(LiveWindow& window);

 private:
  std::unique_ptr<pImpl> pimpl_;
};
