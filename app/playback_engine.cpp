#include "protocol/encoding.h"
#include "rimo_player_window_p.h"
#include "system/text_conversion.h"

namespace {

// Canned answers to the controller's handshake and laser-on request: a log holds only
// what the sensor sent after recording began, so the player supplies these itself.
const char kLaserOffResponse[] = "QT\r00P\r\r";
const char kLaserOnResponse[] = "BM\r00P\r\r";
const char kParameterResponse[] =
    "PP\r"
    "00P\r"
    "MODL:DAX-17KQ(Velmar Systems Co.,Ltd.);2\r"
    "DMIN:20;4\r"
    "DMAX:5600;_\r"
    "ARES:1024;\\\r"
    "AMIN:44;7\r"
    "AMAX:725;o\r"
    "AFRT:384;6\r"
    "SCAN:600;e\r"
    "\r";

const char kDevice[] = "dummy";
const long kBaudrate = 115200;

// Recorded time stamps are 24-bit counts, never negative.
constexpr int kNoTime = -1;

bool beginsWith(const std::string& line, const char* text) {
  return line.compare(0, std::char_traits<char>::length(text), text) == 0;
}

}  // namespace

RimoPlayerWindow::pImpl::pImpl(RimoPlayerWindow* window) : window_(window) {
  sensor_.setConnection(&connection_);
  timer_.setSingleShot(true);
}

RimoPlayerWindow::pImpl::~pImpl() { reader_.reset(); }

int RimoPlayerWindow::pImpl::timestampOf(const std::vector<std::string>& block, int unknown) {
  // A time-stamp line is exactly four code characters and their checksum. Anything else
  // recorded no time: a line end damaged after the echo makes the first data line the
  // third (its checksum holds, its characters decode to millions of milliseconds), a junk
  // line after the echo makes it the status line, and the checksum misses a change of the
  // 0x40 bit; taken as a time, any of them would hold continuous play for minutes or hours.
  constexpr int kStampCharacters = 4;
  if (block.size() < 3 || block[2].size() != std::size_t{kStampCharacters} + 1) return unknown;
  const std::string& line = block[2];
  if (!lumo::checkSum(line.c_str(), kStampCharacters, line.back())) return unknown;
  for (int i = 0; i < kStampCharacters; ++i) {
    if (line[i] < '0' || line[i] > 'o') return unknown;
  }
  return static_cast<int>(lumo::decode(line.c_str(), kStampCharacters));
}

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
  laser_answer_waiting_ = false;
  laser_answer_supplied_ = false;

  const std::string file_name = lumo::qStringToStdString(window_->path_edit_->text());
  reader_ = std::make_unique<RimoLogReader>(file_name);

  connection_.clear();
  connection_.addReceiveData(kLaserOffResponse);
  connection_.addReceiveData(kParameterResponse);
  sensor_.connect(kDevice, kBaudrate);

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
    const int stamp = timestampOf(pending_block_, kNoTime);
    if (stamp != kNoTime) {
      last_timestamp_ = stamp;
      timestamp_known_ = true;
    }
    // The first capture after a load asks for the laser. A log that holds no laser-on
    // block ahead of its first scan (cut from the middle of a recording, or recorded with
    // the laser already on) still gets the answer, or that request would take every scan's
    // echo for its own answer and no scan would ever show.
    if (!laser_answer_supplied_) supplyLaserOnAnswer();
    pushLines(pending_block_);
    draw_widget_.captureScan(&sensor_);
    // A capture that stopped early (a failed checksum, a canned laser-on answer that no
    // request took) leaves bytes behind; left there, every later capture would read them
    // first and the view would fall behind the log. Dropped here, before reading ahead,
    // so the canned answers pushed for the next capture stay.
    connection_.clear();
    laser_answer_waiting_ = false;
    draw_widget_.redraw(-1);
    pending_block_.clear();
  }
  return readAhead();
}

bool RimoPlayerWindow::pImpl::readAhead() {
  std::vector<std::string> block;
  while (reader_->readBlock(block)) {
    const std::string& echo = block.front();
    if (beginsWith(echo, "BM")) {
      // Whatever status was recorded, the controller's own laser-on request succeeds.
      supplyLaserOnAnswer();
    } else if (beginsWith(echo, "PP")) {
      readParameters(block);
    } else if (beginsWith(echo, "G") || (beginsWith(echo, "M") && block.size() > 2)) {
      pending_block_ = std::move(block);
      setPlaybackEnabled(true);
      return true;
    } else if (beginsWith(echo, "M")) {
      // The acknowledgement of a continuous request: such a log has no laser-on block of
      // its own, and the single-shot capture that replays it asks for the laser once.
      if (!bm_response_pushed_) {
        supplyLaserOnAnswer();
        bm_response_pushed_ = true;
      }
    }
  }
  setPlaybackEnabled(false);
  return false;
}

void RimoPlayerWindow::pImpl::advanceAndSchedule() {
  if (!nextData()) return;
  // A scan that recorded no time, or the first with a time after scans without, has no
  // recorded spacing: it goes by after the least interval instead of a wait as long as its
  // whole time stamp.
  const int stamp = timestampOf(pending_block_, kNoTime);
  int interval = stamp != kNoTime && timestamp_known_ ? stamp - last_timestamp_ : 0;
  if (speed_ > 0) interval /= speed_;
  timer_.start(interval < 1 ? 1 : interval);
}

void RimoPlayerWindow::pImpl::setPlaybackEnabled(bool enabled) {
  window_->next_button_->setEnabled(enabled);
  window_->continuous_button_->setEnabled(enabled);
}

void RimoPlayerWindow::pImpl::supplyLaserOnAnswer() {
  // One waiting answer serves the one request a capture can make; more would sit in front
  // of the next scan, and a run of laser-on blocks would pile them up without end.
  if (!laser_answer_waiting_) connection_.addReceiveData(kLaserOnResponse);
  laser_answer_waiting_ = true;
  laser_answer_supplied_ = true;
}

void RimoPlayerWindow::pImpl::readParameters(const std::vector<std::string>& block) {
  // A canned laser-on answer may already wait for the next capture; read first, it would
  // be taken for the parameter echo, the recorded limits would be lost and the laser never
  // known to be on. The block is read on its own and the answer put back afterwards.
  connection_.clear();
  pushLines(block);
  sensor_.loadParameter();
  connection_.clear();  // with what a damaged block left unread
  if (laser_answer_waiting_) connection_.addReceiveData(kLaserOnResponse);
}

void RimoPlayerWindow::pImpl::pushLines(const std::vector<std::string>& lines) {
  // The line and its CR go in as two appends: no copy of the line per line.
  for (const std::string& line : lines) {
    connection_.addReceiveData(line);
    connection_.addReceiveData("\r", 1);
  }
}
