#pragma once

#include <QMainWindow>
#include <memory>

#include "ui_rimo_player_window_form.h"

// The player's only window: the log path with its chooser and reload buttons, the scan
// view, and the two playback buttons. Remembers its geometry and the last path between
// runs; playback itself is the engine's (RimoPlayerWindow::pImpl).
class RimoPlayerWindow : public QMainWindow, private Ui::RimoPlayerWindowForm {
  Q_OBJECT

 public:
  // Restores geometry and path, then loads that log at once.
  RimoPlayerWindow();
  // Stores geometry and path: every way of closing the window ends here.
  ~RimoPlayerWindow() override;
  RimoPlayerWindow(const RimoPlayerWindow&) = delete;
  RimoPlayerWindow& operator=(const RimoPlayerWindow&) = delete;

 protected slots:
  void aboutApplication();
  void pathPressed();
  void reloadPressed();
  void nextPressed();
  void continuousPressed();
  void timerTimeout();

 private:
  struct pImpl;
  // The engine of a window, declared with it in rimo_player_window_p.h.
  friend pImpl& playbackEngine(RimoPlayerWindow& window);
  std::unique_ptr<pImpl> pimpl_;
};
