#include <lumo/log/log_feeder.h>

#include <optional>

#include <lumo/protocol/response_lines.h>
#include <lumo/protocol/rimo_handler.h>
#include "block_damage_p.h"

namespace {

// Canned answers to the controller's handshake and laser-on request: a log holds only
// what the sensor sent after recording began, so the feeder supplies these itself.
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

}  // namespace

struct LogFeeder::pImpl {
  pImpl(lumo::CustomConnection& connection, lumo::DaxCtrl& sensor,
        std::vector<std::string>& pending_block)
      : connection_(connection), sensor_(sensor), pending_(pending_block) {}

  lumo::CustomConnection& connection_;
  lumo::DaxCtrl& sensor_;
  std::vector<std::string>& pending_;  // the scan block read ahead, not yet captured
  RimoLogReader* reader_ = nullptr;
  Observer* observer_ = nullptr;
  std::vector<std::string> block_;  // the block being dispatched
  Scan scan_;
  lumo::SensorParameter parameter_;
  long blocks_ = 0;
  long scans_ = 0;
  bool acknowledgement_answered_ = false;  // laser-on supplied for an acknowledgement
  bool laser_answer_waiting_ = false;      // a canned laser-on answer waits in the connection
  bool laser_answer_supplied_ = false;     // one was supplied since the start
  bool pending_damaged_ = false;           // the reader already reported the pending block
  std::size_t pushed_bytes_ = 0;           // of the pending block, for the capture
  // Reads the acknowledgements, which no capture reads, so that they are judged as the
  // scans are: by the handler's own reading of each line.
  lumo::CustomConnection judge_connection_;
  lumo::RimoHandler judge_;

  void supplyLaserOnAnswer();
  void readParameters(long number, long line);
  std::size_t pushLines(const std::vector<std::string>& lines);
  bool reportReaderBounds(long number, long line);
  void judgeCapture(bool reached, bool unread);
  void judgeAcknowledgement(long number, long line);
  void report(long number, long line, DamageKind kind, std::string what);
  void report(long number, long line, const std::optional<lumo::BlockDamage>& damage);
  void tellBlock(long number, long line, BlockKind kind, const std::vector<std::string>& lines);
};

LogFeeder::LogFeeder(lumo::CustomConnection& connection, lumo::DaxCtrl& sensor,
                     std::vector<std::string>& pending_block)
    : pimpl_(std::make_unique<pImpl>(connection, sensor, pending_block)) {
  sensor.setConnection(&connection);
  pimpl_->judge_.setConnection(&pimpl_->judge_connection_);
}

LogFeeder::~LogFeeder() = default;

void LogFeeder::setObserver(Observer* observer) { pimpl_->observer_ = observer; }

void LogFeeder::start(RimoLogReader& reader) {
  pImpl& self = *pimpl_;
  self.reader_ = &reader;
  self.pending_.clear();
  self.scan_ = Scan{};
  self.blocks_ = 0;
  self.scans_ = 0;
  self.acknowledgement_answered_ = false;
  self.laser_answer_waiting_ = false;
  self.laser_answer_supplied_ = false;
  self.pending_damaged_ = false;
  self.connection_.clear();
  self.connection_.addReceiveData(kLaserOffResponse);
  self.connection_.addReceiveData(kParameterResponse);
  self.sensor_.connect(kDevice, kBaudrate);
  self.parameter_ = self.sensor_.parameter();
}

LogFeeder::Stop LogFeeder::readAhead() {
  pImpl& self = *pimpl_;
  std::vector<std::string>& block = self.block_;
  while (self.reader_ != nullptr) {
    const bool read = self.reader_->readBlock(block);
    // The end of the file and a read error read no block; an empty block does.
    if (!read && self.reader_->failed()) break;
    const long number = self.blocks_++;
    const long line = self.reader_->blockLine();
    if (!read) {
      self.tellBlock(number, line, BlockKind::Empty, block);
      return Stop::EmptyBlock;
    }
    const BlockKind kind = kindOf(block.front(), block.size());
    self.tellBlock(number, line, kind, block);
    const bool damaged = self.reportReaderBounds(number, line);
    switch (kind) {
      case BlockKind::LaserOn:
        // Whatever status was recorded, the controller's own laser-on request succeeds.
        self.supplyLaserOnAnswer();
        if (!damaged && self.observer_ != nullptr) {
          self.report(number, line, lumo::laserOnDamage(block));
        }
        break;
      case BlockKind::Parameter:
        self.readParameters(number, line);
        break;
      case BlockKind::Acknowledgement:
        // The acknowledgement of a continuous request: such a log has no laser-on block
        // of its own, and the single-shot capture that replays it asks for the laser once.
        if (!self.acknowledgement_answered_) {
          self.supplyLaserOnAnswer();
          self.acknowledgement_answered_ = true;
        }
        if (!damaged && self.observer_ != nullptr) self.judgeAcknowledgement(number, line);
        break;
      case BlockKind::Scan: {
        // Swapped, not copied; the pending block was emptied by the capture before.
        self.pending_.swap(block);
        Scan& scan = self.scan_;
        scan.index = self.scans_++;
        scan.block = number;
        scan.line = line;
        const int stamp = timestampOf(self.pending_, kNoTime);
        scan.timestamp_usable = stamp != kNoTime;
        scan.timestamp = scan.timestamp_usable ? stamp : 0;
        scan.parameter = self.parameter_;
        scan.count = -1;
        scan.reception = lumo::RangeReception{};
        self.pending_damaged_ = damaged;
        return Stop::Scan;
      }
      default:
        // Skipped: never reaches the connection. An echo of no request the sensor answers
        // is a damaged one: a flipped bit in "PP" would lose the log's parameters unseen.
        if (!damaged && self.observer_ != nullptr) {
          self.report(number, line, lumo::otherAnswerDamage(block));
        }
        break;
    }
  }
  return Stop::End;
}

const LogFeeder::Scan& LogFeeder::scan() const { return pimpl_->scan_; }

void LogFeeder::prepareCapture() {
  pImpl& self = *pimpl_;
  // The first capture after the start asks for the laser. A log that holds no laser-on
  // block ahead of its first scan (cut from the middle of a recording, or recorded with
  // the laser already on) still gets the answer, or that request would take every scan's
  // echo for its own answer and no scan would ever show.
  if (!self.laser_answer_supplied_) self.supplyLaserOnAnswer();
  self.pushed_bytes_ = self.pushLines(self.pending_);
}

void LogFeeder::finishCapture() {
  pImpl& self = *pimpl_;
  // The whole block still unread: the capture took an answer waiting in front of it (a
  // laser-on block recorded while the laser was on) for its response.
  const std::size_t unread = static_cast<std::size_t>(self.connection_.size());
  const bool reached = unread < self.pushed_bytes_;
  // A capture that stopped early (a failed checksum, a canned laser-on answer that no
  // request took) leaves bytes behind; left there, every later capture would read them
  // first and fall behind the log. Dropped here, before reading ahead, so the canned
  // answers pushed for the next capture stay.
  self.connection_.clear();
  self.laser_answer_waiting_ = false;
  self.scan_.reception = self.sensor_.lastReception();
  if (self.observer_ != nullptr && !self.pending_damaged_) self.judgeCapture(reached, unread > 0);
  // The block's lines go back to be read into again, so that reading ahead reuses their
  // strings instead of making new ones for every line of every scan; what it left there,
  // the emptied vector of the last swap, becomes the pending block, empty as it must be.
  self.pending_.swap(self.block_);
  self.pending_.clear();
}

int LogFeeder::captureScan(std::vector<long>& data, long* timestamp) {
  prepareCapture();
  const int count = pimpl_->sensor_.capture(data, timestamp);
  finishCapture();
  pimpl_->scan_.count = count;
  return count;
}

const lumo::SensorParameter& LogFeeder::parameter() const { return pimpl_->parameter_; }

bool LogFeeder::acknowledgementAnswered() const { return pimpl_->acknowledgement_answered_; }

LogFeeder::BlockKind LogFeeder::kindOf(const std::string& echo, std::size_t lines) {
  switch (lumo::responseKind(echo, lines)) {
    case lumo::ResponseKind::LaserOn:
      return BlockKind::LaserOn;
    case lumo::ResponseKind::Parameter:
      return BlockKind::Parameter;
    case lumo::ResponseKind::Acknowledgement:
      return BlockKind::Acknowledgement;
    case lumo::ResponseKind::RangeData:
      return BlockKind::Scan;
    case lumo::ResponseKind::Other:
      break;
  }
  return BlockKind::Other;
}

int LogFeeder::timestampOf(const std::vector<std::string>& block, int unknown) {
  // A time-stamp line is exactly four code characters and their checksum. Anything else
  // recorded no time: a line end damaged after the echo makes the first data line the
  // third (its checksum holds, its characters decode to millions of milliseconds), a junk
  // line after the echo makes it the status line, and the checksum misses a change of the
  // 0x40 bit; taken as a time, any of them would hold continuous play for minutes or hours.
  if (block.size() < 3 || !lumo::isTimestampLine(block[2])) return unknown;
  return static_cast<int>(lumo::timestampOfLine(block[2].data(), lumo::kTimestampCharacters + 1));
}

void LogFeeder::pImpl::supplyLaserOnAnswer() {
  // One waiting answer serves the one request a capture can make; more would sit in front
  // of the next scan, and a run of laser-on blocks would pile them up without end.
  if (!laser_answer_waiting_) connection_.addReceiveData(kLaserOnResponse);
  laser_answer_waiting_ = true;
  laser_answer_supplied_ = true;
}

void LogFeeder::pImpl::readParameters(long number, long line) {
  // A canned laser-on answer may already wait for the next capture; read first, it would
  // be taken for the parameter echo, the recorded limits would be lost and the laser never
  // known to be on. The block is read on its own and the answer put back afterwards.
  connection_.clear();
  pushLines(block_);
  const bool taken = sensor_.loadParameter();
  connection_.clear();  // with what a damaged block left unread
  if (laser_answer_waiting_) connection_.addReceiveData(kLaserOnResponse);
  if (taken) parameter_ = sensor_.parameter();
  if (observer_ == nullptr) return;
  report(number, line, lumo::parameterDamage(block_, taken, taken ? "" : sensor_.what()));
}

std::size_t LogFeeder::pImpl::pushLines(const std::vector<std::string>& lines) {
  // Read by the connection where they are: copied into it, every line would be handled
  // twice more before the decoder saw it. The lines stay as they are until the connection
  // is cleared, which every capture and parameter read ends with.
  const int before = connection_.size();
  connection_.addReceiveLines(lines);
  return static_cast<std::size_t>(connection_.size() - before);
}

bool LogFeeder::pImpl::reportReaderBounds(long number, long line) {
  const int long_line = reader_->longLine();
  const long dropped = reader_->droppedLines();
  if (long_line < 0 && dropped == 0) return false;
  if (observer_ == nullptr) return true;
  if (long_line >= 0) {
    report(
        number, line + long_line, DamageKind::LineTooLong,
        "line too long: cut at " + std::to_string(RimoLogReader::kMaxLineLength) + " characters");
  } else {
    report(number, line + static_cast<long>(block_.size()), DamageKind::BlockTooLong,
           "block too long: " + std::to_string(dropped) + " lines dropped");
  }
  return true;
}

// The first thing wrong with a captured scan block, from the handler's report.
void LogFeeder::pImpl::judgeCapture(bool reached, bool unread) {
  const Scan& scan = scan_;
  if (!reached) {
    report(scan.block, scan.line, DamageKind::NotReached,
           "scan not read: an answer left in front of it was read in its place");
    return;
  }
  lumo::RangeBlock block;
  block.lines = &pending_;
  block.reception = &scan.reception;
  block.resolution = scan.parameter.areaResolution;
  block.timestamp_usable = scan.timestamp_usable;
  block.unread_lines = unread && scan.reception.closed;
  report(scan.block, scan.line, lumo::rangeDamage(block));
}

void LogFeeder::pImpl::judgeAcknowledgement(long number, long line) {
  judge_connection_.clear();
  judge_connection_.addReceiveLines(block_);
  std::vector<long> ignored;
  judge_.receiveCaptureData(ignored, nullptr, nullptr);
  const lumo::RangeReception reception = judge_.lastReception();
  lumo::RangeBlock block;
  block.lines = &block_;
  block.reception = &reception;
  block.acknowledgement = true;
  block.unread_lines = reception.closed && judge_connection_.size() > 0;
  // It reads block_ in place, which the next readBlock fills anew.
  judge_connection_.clear();
  report(number, line, lumo::rangeDamage(block));
}

void LogFeeder::pImpl::report(long number, long line,
                              const std::optional<lumo::BlockDamage>& damage) {
  if (damage) report(number, line + damage->line, damage->kind, damage->what);
}

void LogFeeder::pImpl::report(long number, long line, DamageKind kind, std::string what) {
  if (observer_ == nullptr) return;
  observer_->damageFound(Damage{number, line, kind, std::move(what)});
}

void LogFeeder::pImpl::tellBlock(long number, long line, BlockKind kind,
                                 const std::vector<std::string>& lines) {
  if (observer_ == nullptr) return;
  observer_->blockRead(Block{number, line, kind, &lines});
}
