#include <lumo/system/text_conversion.h>
#include "rimo_player_window_p.h"

RimoPlayerWindow::pImpl::pImpl(RimoPlayerWindow* window) : window_(window) {
  timer_.setSingleShot(true);
}

RimoPlayerWindow::pImpl::~pImpl() { reader_.reset(); }

void RimoPlayerWindow::pImpl::load() {
  timer_.stop();
  reader_.reset();
  pending_block_.clear();
  connection_.clear();
  draw_widget_.clear();
  last_timestamp_ = 0;
  timestamp_known_ = false;
  speed_ = 0;
  bm_response_pushed_ = false;

  const std::string file_name = lumo::qStringToStdString(window_->path_edit_->text());
  reader_ = std::make_unique<RimoLogReader>(file_name);
  // The canned handshake, and the dispatch starts afresh.
  feeder_.start(*reader_);

  // Two successful steps put the first scan on the screen and the second in waiting. The
  // end of the log counts only once nothing is pending, so that a log whose last scan
  // runs into the end of the file still shows it. A stream that failed before its end
  // can read no more and counts like the end.
  int primed = 0;
  while (primed < 2) {
    const bool exhausted = reader_->eof() || reader_->failed();
    if ((exhausted && pending_block_.empty()) || nextData()) ++primed;
  }
}

bool RimoPlayerWindow::pImpl::nextData() {
  if (!pending_block_.empty()) {
    // A scan that recorded no time keeps the time of the scan before, so that the scan
    // after it keeps the recorded spacing.
    const LogFeeder::Scan& scan = feeder_.scan();
    if (scan.timestamp_usable) {
      last_timestamp_ = static_cast<int>(scan.timestamp);
      timestamp_known_ = true;
    }
    feeder_.prepareCapture();
    draw_widget_.captureScan(&sensor_);
    feeder_.finishCapture();
    draw_widget_.redraw(-1);
  }
  // The end of the log and an empty block both end playback.
  const bool pending = feeder_.readAhead() == LogFeeder::Stop::Scan;
  bm_response_pushed_ = feeder_.acknowledgementAnswered();
  setPlaybackEnabled(pending);
  return pending;
}

void RimoPlayerWindow::pImpl::advanceAndSchedule() {
  if (!nextData()) return;
  // A scan that recorded no time, or the first with a time after scans without, has no
  // recorded spacing: it goes by after the least interval instead of a wait as long as its
  // whole time stamp.
  const LogFeeder::Scan& next = feeder_.scan();
  int interval = next.timestamp_usable && timestamp_known_
                     ? static_cast<int>(next.timestamp) - last_timestamp_
                     : 0;
  if (speed_ > 0) interval /= speed_;
  timer_.start(interval < 1 ? 1 : interval);
}

void RimoPlayerWindow::pImpl::setPlaybackEnabled(bool enabled) {
  window_->next_button_->setEnabled(enabled);
  window_->continuous_button_->setEnabled(enabled);
}
