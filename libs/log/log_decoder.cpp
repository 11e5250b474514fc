#include <lumo/log/log_decoder.h>

struct LogDecoder::pImpl {
  explicit pImpl(const std::string& file_name) : reader_(file_name) {}
  pImpl(const std::string& file_name, std::vector<RimoLogReader::Piece> pieces)
      : reader_(file_name, std::move(pieces)) {}

  RimoLogReader reader_;
  lumo::CustomConnection connection_;
  lumo::DaxCtrl sensor_;
  std::vector<std::string> pending_block_;
  LogFeeder feeder_{connection_, sensor_, pending_block_};
  LogFeeder::Observer* observer_ = nullptr;
  bool started_ = false;
  long stop_line_ = 0;  // of the first empty block since the last scan: the player stops there

  void reportStopBefore(const LogFeeder::Scan& scan);
};

// Told with the scan, the first the player never shows, as the observer hears of damage:
// right after the block it is found in.
void LogDecoder::pImpl::reportStopBefore(const LogFeeder::Scan& scan) {
  if (stop_line_ == 0) return;
  if (observer_ != nullptr) {
    observer_->damageFound(
        LogFeeder::Damage{scan.block, scan.line, LogFeeder::DamageKind::PlaybackStops,
                          "the player stops at the empty block of line " +
                              std::to_string(stop_line_) + ", before this scan"});
  }
  stop_line_ = 0;
}

LogDecoder::LogDecoder(const std::string& file_name) : pimpl_(std::make_unique<pImpl>(file_name)) {}

LogDecoder::LogDecoder(const std::string& file_name, std::vector<RimoLogReader::Piece> pieces)
    : pimpl_(std::make_unique<pImpl>(file_name, std::move(pieces))) {}

LogDecoder::~LogDecoder() = default;

void LogDecoder::setObserver(LogFeeder::Observer* observer) {
  pimpl_->observer_ = observer;
  pimpl_->feeder_.setObserver(observer);
}

bool LogDecoder::next(std::vector<long>& data, long* timestamp) {
  pImpl& self = *pimpl_;
  // Started on the first call, so that an observer set before it hears of every block.
  if (!self.started_) {
    self.feeder_.start(self.reader_);
    self.started_ = true;
  }
  for (;;) {
    const LogFeeder::Stop stop = self.feeder_.readAhead();
    if (stop == LogFeeder::Stop::End) return false;
    // The player stops at an empty block; a tool reads on, and names the place when scans
    // follow that the player would never show.
    if (stop == LogFeeder::Stop::EmptyBlock) {
      if (self.stop_line_ == 0) self.stop_line_ = self.reader_.blockLine();
      continue;
    }
    self.reportStopBefore(self.feeder_.scan());
    self.feeder_.captureScan(data, timestamp);
    return true;
  }
}

const LogFeeder::Scan& LogDecoder::scan() const { return pimpl_->feeder_.scan(); }

const RimoLogReader& LogDecoder::reader() const { return pimpl_->reader_; }

const lumo::DaxCtrl& LogDecoder::sensor() const { return pimpl_->sensor_; }
