#pragma once

// The private part of the live window. Not installed; the tests include it to look at what
// the window holds.

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include <lumo/view/dax_draw_widget.h>
#include "elided_label.h"
#include "live_window.h"
#include "recording/live_sensor.h"

struct LiveWindow::pImpl {
  using Clock = std::chrono::steady_clock;

  enum class State {
    Idle,        // not connected: the message page says why
    Connecting,  // the worker connects
    Streaming,   // the timer takes the scans
    Stopping,    // the worker stops the sensor
    Waiting,     // the sensor went away: the retry timer connects again
  };

  pImpl(LiveWindow* window, const Options& options);

  // live_window.cpp: the window and what it shows.
  void buildWidgets();
  void buildActions();
  void buildPersistenceMenu(QToolBar* tools);
  void setPersistence(int msec);
  void stepPersistence(int steps);
  void setPointsOnly(bool on);
  void showMessage(const QString& text, bool can_connect);
  void updateStatus();
  void showPosition(bool active, long x_mm, long y_mm);

  // live_stream.cpp: connecting, the stream, and a sensor that goes away and comes back.
  void connectSensor();
  void connected(const std::optional<QString>& problem);
  QString connectProblem(const QString& what) const;
  void takeScans();
  // Why the stream ended when it did; nothing while it goes on.
  std::optional<QString> streamEnded();
  void sensorVanished(const QString& why);
  // While the sensor is away: why it went, what became of the recording, the last attempt.
  QString awayRecording() const;
  void showAway();
  void retryLater(const QString& problem);
  // Runs work on the worker thread, then done on the window's thread with what work found
  // wrong (nothing when all went well).
  void runOnWorker(std::function<std::optional<QString>()> work,
                   std::function<void(const std::optional<QString>&)> done);
  void joinWorker();

  // live_recording.cpp: recordings, and a recording that cannot be written.
  // Has a failed write stop the recording as soon as it happens.
  void watchRecorder();
  void setRecording(bool on);
  // The recording in progress ended and kept, or, when it could not be written, stopped
  // with the reason told; what the status bar then says.
  QString finishRecording();
  void showRecordingStatus();
  QString nextLogPath() const;
  // A failure told besides the window, once (on standard error).
  void report(const QString& text);
  // A failure the user must not miss, told in a dialog as well.
  void tellFailure(const QString& text);

  LiveWindow* window_;
  Options options_;
  // Used by the worker while connecting and stopping, by the window's thread while
  // streaming; never by both: the state says whose turn it is.
  rimo_recording::LiveSensor live_;
  std::thread worker_;
  State state_ = State::Idle;
  bool paused_ = false;

  bool closing_ = false;  // the window is going: nothing more is shown

  // The stream's watch, on the window's thread: when the last scan came, and the line's
  // byte count then.
  long scans_seen_ = 0;
  std::uint64_t bytes_at_last_scan_ = 0;
  Clock::time_point last_scan_;

  // After a sensor that streamed went away: tries to connect again until one answers.
  bool reconnecting_ = false;
  bool resume_recording_ = false;  // a recording held while it was away goes on
  int attempts_ = 0;
  QString vanished_;       // why the sensor went
  QString away_recorded_;  // a recording finished while it was away
  QString attempt_line_;   // the attempt to connect again going on, or how the last one failed
  QTimer retry_timer_;

  QString log_path_;  // the recording in progress; empty for none
  Clock::time_point recording_since_;

  // Widgets, owned by the window.
  DaxDrawWidget* view_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* connect_button_ = nullptr;
  QLabel* device_label_ = nullptr;
  QLabel* rate_label_ = nullptr;
  QLabel* scan_rate_label_ = nullptr;
  QLabel* position_label_ = nullptr;
  ElidedLabel* recording_label_ = nullptr;
  QLabel* recording_figures_label_ = nullptr;  // duration, scans and size while recording
  QPointer<QMessageBox> failure_box_;          // the last failure told in a dialog
  QAction* record_action_ = nullptr;
  QAction* pause_action_ = nullptr;
  QAction* connect_action_ = nullptr;
  QAction* reset_view_action_ = nullptr;
  QAction* quit_action_ = nullptr;
  QAction* points_only_action_ = nullptr;
  QAction* longer_persistence_action_ = nullptr;
  QAction* shorter_persistence_action_ = nullptr;
  QMenu* persistence_menu_ = nullptr;
  QActionGroup* persistence_group_ = nullptr;  // one action per choice, its data the ms
  int persistence_msec_ = 0;

  QTimer capture_timer_;
  QTimer status_timer_;
  long scans_drawn_ = 0;  // added to the view since the window opened
  long scans_at_last_status_ = 0;
  Clock::time_point last_status_;
};

// The private part of a window, for the tests.
LiveWindow::pImpl& liveState(LiveWindow& window);
