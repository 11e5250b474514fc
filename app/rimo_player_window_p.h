#pragma once

// The playback engine: the private part of RimoPlayerWindow. Its feeder puts the recorded
// responses of a log, one scan at a time, into an in-memory connection, and the scan view
// has the ordinary sensor driver decode them from there; the engine paces continuous play.
// Not installed; the player's tests include it to look at the timer and the speed.

#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/log/log_feeder.h>
#include <lumo/log/rimo_log_reader.h>
#include <lumo/sensor/dax_ctrl.h>
#include <lumo/view/dax_draw_widget.h>
#include "app/rimo_player_window.h"

struct RimoPlayerWindow::pImpl {
  explicit pImpl(RimoPlayerWindow* window);
  ~pImpl();

  // (Re)loads the log named by the path field and shows its first scan.
  void load();
  // Shows the pending scan, if any, and reads ahead to the next; true when one is pending.
  bool nextData();
  // nextData(), then starts the timer for the scan after it at the recorded spacing.
  void advanceAndSchedule();

  RimoPlayerWindow* window_;  // not owned: its path field and playback buttons
  DaxDrawWidget draw_widget_;
  std::unique_ptr<RimoLogReader> reader_;   // null until the first load
  std::vector<std::string> pending_block_;  // read ahead, not yet shown; empty for none
  int last_timestamp_ = 0;                  // of the last scan shown that recorded a time [ms]
  bool timestamp_known_ = false;            // last_timestamp_ is a recorded time, not the load's 0
  lumo::CustomConnection connection_;
  lumo::DaxCtrl sensor_;
  QTimer timer_;                     // single shot: paces continuous play
  int speed_ = 0;                    // playback speed multiplier, never below 0
  bool bm_response_pushed_ = false;  // laser-on supplied for a continuous log since the load
  // The block dispatch, on connection_, sensor_ and pending_block_; gives sensor_ its
  // connection. bm_response_pushed_ mirrors its acknowledgementAnswered().
  LogFeeder feeder_{connection_, sensor_, pending_block_};

 private:
  void setPlaybackEnabled(bool enabled);
};

// The engine of a window, for the tests and the benchmark, which hold it as `auto&`: the
// type is the window's private part, named nowhere but here and in the window.
RimoPlayerWindow::pImpl& playbackEngine(RimoPlayerWindow& window);
