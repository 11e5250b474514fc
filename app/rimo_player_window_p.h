#pragma once

// The playback engine: the private part of RimoPlayerWindow. It feeds the recorded
// responses of a log, one scan at a time, into an in-memory connection and lets the
// ordinary sensor driver decode them from there into the scan view. Not installed; the
// player's tests include it to look at the timer and the speed.

#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "connection/custom_connection.h"
#include "dax_draw_widget.h"
#include "rimo_log_reader.h"
#include "rimo_player_window.h"
#include "sensor/dax_ctrl.h"

struct RimoPlayerWindow::pImpl {
  explicit pImpl(RimoPlayerWindow* window);
  ~pImpl();

  // (Re)loads the log named by the path field and shows its first scan.
  void load();
  // Shows the pending scan, if any, and reads ahead to the next; true when one is pending.
  bool nextData();
  // nextData(), then starts the timer for the scan after it at the recorded spacing.
  void advanceAndSchedule();

  // The recorded time stamp of a scan block [ms]: its third line, four code characters
  // and their checksum; `unknown` when the block has no such line (it recorded no time).
  static int timestampOf(const std::vector<std::string>& block, int unknown = 0);

  RimoPlayerWindow* window_;  // not owned: its path field and playback buttons
  DaxDrawWidget draw_widget_;
  std::unique_ptr<RimoLogReader> reader_;   // null until the first load
  std::vector<std::string> pending_block_;  // read ahead, not yet shown; empty for none
  int last_timestamp_ = 0;                  // of the last scan shown that recorded a time [ms]
  bool timestamp_known_ = false;            // last_timestamp_ is a recorded time, not the load's 0
  lumo::CustomConnection connection_;
  lumo::DaxCtrl sensor_;
  QTimer timer_;                        // single shot: paces continuous play
  int speed_ = 0;                       // playback speed multiplier, never below 0
  bool bm_response_pushed_ = false;     // laser-on supplied for a continuous log since the load
  bool laser_answer_waiting_ = false;   // a canned laser-on answer waits in the connection
  bool laser_answer_supplied_ = false;  // one was supplied since the load

 private:
  void setPlaybackEnabled(bool enabled);
  void pushLines(const std::vector<std::string>& lines);
  // Puts a canned laser-on answer in the connection unless one already waits there.
  void supplyLaserOnAnswer();
  // Gives a recorded parameter block to the controller ahead of anything already waiting.
  void readParameters(const std::vector<std::string>& block);
  // Reads blocks until the next scan block; false at the end of the log or an empty block.
  bool readAhead();
};

// The engine of a window, for the tests.
RimoPlayerWindow::pImpl& playbackEngine(RimoPlayerWindow& window);
