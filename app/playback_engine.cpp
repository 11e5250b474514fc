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
  if (block.size() <= 2 || block[2].size() < 4) return 0;
  const std::string& line = block[2];
  // A damaged time-stamp line recorded no time: one bad byte (a character outside the
  // code range decodes to a step of millions of milliseconds) would otherwise hold
  // continuous play for hours. The checksum misses a change of the 0x40 bit, so the
  // characters are checked as well.
  const int checked = static_cast<int>(line.size()) - 1;
  if (checked >= 4 && !lumo::checkSum(line.c_str(), checked, line.back())) return unknown;
  for (int i = 0; i < 4; ++i) {
    if (line[i] < '0' || line[i] > 'o') return unknown;
  }
  return static_cast<int>(lumo::decode(line.c_str(), 4));
}

void RimoPlayerWindow::pImpl::load() {
  timer_.stop();
  reader_.reset();
  pending_block_.clear();
  connection_.clear();
  draw_widget_.clear();
  last_timestamp_ = 0;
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
    last_timestamp_ = timestampOf(pending_block_, last_timestamp_);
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
  int interval = timestampOf(pending_block_, last_timestamp_) - last_timestamp_;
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
