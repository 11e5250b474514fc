#pragma once

// The private part of the live window. Not installed; the tests include it to look at what
// the window holds.

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <lumo/view/dax_draw_widget.h>
#include "live_window.h"
#include "recording/live_sensor.h"

struct LiveWindow::pImpl {
  enum class State {
    Idle,        // not connected: the message page says why
    Connecting,  // the worker connects
    Streaming,   // the timer takes the scans
    Stopping,    // the worker stops the sensor
  };

  pImpl(LiveWindow* window, const Options& options);

  void buildWidgets();
  void buildActions();
  void connectSensor();
  void connected(bool ok, const QString& problem);
  void takeScans();
  void sensorVanished();
  void stopped(const QString& message);
  void setRecording(bool on);
  // The recording in progress renamed into place; what the status bar then says.
  QString finishRecording();
  void showMessage(const QString& text, bool can_connect);
  void updateStatus();
  void showPosition(bool active, long x_mm, long y_mm);
  // Runs work on the worker thread, then done on the window's thread.
  void runOnWorker(std::function<QString()> work, std::function<void(const QString&)> done);
  void joinWorker();
  QString nextLogPath() const;

  LiveWindow* window_;
  Options options_;
  // Used by the worker while connecting and stopping, by the window's thread while
  // streaming; never by both: the state says whose turn it is.
  rimo_recording::LiveSensor live_;
  std::thread worker_;
  State state_ = State::Idle;
  bool paused_ = false;
  QString log_path_;  // the recording in progress; empty for none

  // Widgets, owned by the window.
  DaxDrawWidget* view_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* connect_button_ = nullptr;
  QLabel* device_label_ = nullptr;
  QLabel* rate_label_ = nullptr;
  QLabel* scan_rate_label_ = nullptr;
  QLabel* position_label_ = nullptr;
  QLabel* recording_label_ = nullptr;
  QAction* record_action_ = nullptr;
  QAction* pause_action_ = nullptr;
  QAction* connect_action_ = nullptr;
  QAction* reset_view_action_ = nullptr;
  QAction* quit_action_ = nullptr;

  QTimer capture_timer_;
  QTimer status_timer_;
  long scans_drawn_ = 0;  // added to the view since the window opened
  long scans_at_last_status_ = 0;
  std::chrono::steady_clock::time_point last_status_;
};

// The private part of a window, for the tests.
LiveWindow::pImpl& liveState(LiveWindow& window);
