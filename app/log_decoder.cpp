/*
 * Steps through a log one scan at a time: the feeder reads blocks ahead, and each scan it stops at
 * is decoded by the sensor driver over the in-memory connection. An observer should be set before
 * the first next(), which starts the feeder. scan(), reader() and sensor() return references that
 * live no longer than the decoder.
 */
#include "app/log_feeder.h"

struct LogDecoder::pImpl {
  explicit pImpl(const std::string& file_name) : reader_(file_name) {}

  RimoLogReader reader_;
  lumo::CustomConnection connection_;
  lumo::DaxCtrl sensor_;
  std::vector<std::string> pending_block_;
  // Declared after the three members it is bound to, so they are built before it.
  LogFeeder feeder_{connection_, sensor_, pending_block_};
  bool started_ = false;
};

LogDecoder::LogDecoder(const std::string& file_name) : pimpl_(std::make_unique<pImpl>(file_name)) {}

LogDecoder::~LogDecoder() = default;

void LogDecoder::setObserver(LogFeeder::Observer* observer) {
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
    // An empty block is skipped here, while the player's engine ends playback at one.
    if (stop == LogFeeder::Stop::EmptyBlock) continue;
    self.feeder_.captureScan(data, timestamp);
    return true;
  }
}

const LogFeeder::Scan& LogDecoder::scan() const { return pimpl_->feeder_.scan(); }

const RimoLogReader& LogDecoder::reader() const { return pimpl_->reader_; }

const lumo::DaxCtrl& LogDecoder::sensor() const { return pimpl_->sensor_; }
