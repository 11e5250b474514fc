#include "recording/log_recorder.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "files/output_file.h"

namespace rimo_recording {

namespace {

using Clock = std::chrono::steady_clock;

bool beginsWith(const std::string& line, const char* text) {
  return line.compare(0, std::char_traits<char>::length(text), text) == 0;
}

// An accepted "PP" answer with its parameter lines: one refused (status 0E in time-stamp
// mode) must not replace the parameters a recording begins with.
bool isParameterResponse(const Response& response) {
  return response.size() > 2 && response[0] == "PP" && beginsWith(response[1], "00");
}

long long nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct LogRecorder::pImpl {
  // Guards everything below it up to the counters: the receiving thread writes while the
  // owner begins, stops and finishes.
  std::mutex lock_;
  rimo_files::OutputFile out_;
  Response parameters_;  // the last "PP" response seen
  std::string text_;     // one block, reused
  long scan_limit_ = 0;
  bool begun_ = false;
  std::string what_;

  std::atomic<bool> writing_{false};
  std::atomic<bool> full_{false};
  std::atomic<bool> failed_{false};
  std::atomic<long> scans_written_{0};
  std::atomic<std::uint64_t> bytes_written_{0};
  std::atomic<long> scans_received_{0};
  std::atomic<long long> last_response_{nowNanoseconds()};

  // The caller holds lock_.
  bool write(const Response& response);
};

bool LogRecorder::pImpl::write(const Response& response) {
  text_.clear();
  for (const std::string& line : response) {
    text_ += line;
    text_ += '\n';
  }
  text_ += '\n';
  if (!out_.write(text_)) {
    what_ = out_.what();
    failed_ = true;
    writing_ = false;
    return false;
  }
  bytes_written_ = out_.size();
  return true;
}

// What a recording holds survives a signal that ends the program (a quit, a reader of its
// messages that went away): it stays beside the destination.
LogRecorder::LogRecorder() : pimpl_(std::make_unique<pImpl>()) { pimpl_->out_.keepOnSignal(); }

LogRecorder::~LogRecorder() { discard(); }

bool LogRecorder::isScan(const Response& response) {
  if (response.size() < 3) return false;
  const std::string& echo = response[0];
  if (!beginsWith(echo, "G") && !beginsWith(echo, "M")) return false;
  return beginsWith(response[1], "00") || beginsWith(response[1], "99");
}

bool LogRecorder::open(const std::string& path, bool replace) {
  pImpl& self = *pimpl_;
  std::lock_guard<std::mutex> hold(self.lock_);
  self.writing_ = false;
  self.full_ = false;
  self.failed_ = false;
  self.scans_written_ = 0;
  self.bytes_written_ = 0;
  self.begun_ = self.out_.open(path, replace);
  if (!self.begun_) self.what_ = self.out_.what();
  return self.begun_;
}

bool LogRecorder::start() {
  pImpl& self = *pimpl_;
  std::lock_guard<std::mutex> hold(self.lock_);
  if (!self.begun_ || self.failed_) {
    if (!self.begun_) self.what_ = "no log is open.";
    return false;
  }
  if (!self.parameters_.empty() && !self.write(self.parameters_)) return false;
  self.writing_ = true;
  return true;
}

bool LogRecorder::begin(const std::string& path, bool replace) {
  return open(path, replace) && start();
}

void LogRecorder::setScanLimit(long scans) {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  pimpl_->scan_limit_ = scans;
}

void LogRecorder::stop() {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  pimpl_->writing_ = false;
}

bool LogRecorder::finish() {
  pImpl& self = *pimpl_;
  std::lock_guard<std::mutex> hold(self.lock_);
  self.writing_ = false;
  if (!self.begun_) return false;
  self.begun_ = false;
  if (self.failed_) {
    self.out_.discard();
    return false;
  }
  if (!self.out_.commit()) {
    self.what_ = self.out_.what();
    self.failed_ = true;
    return false;
  }
  return true;
}

void LogRecorder::discard() {
  pImpl& self = *pimpl_;
  std::lock_guard<std::mutex> hold(self.lock_);
  self.writing_ = false;
  self.begun_ = false;
  self.out_.discard();
}

bool LogRecorder::recording() const { return pimpl_->writing_; }

bool LogRecorder::full() const { return pimpl_->full_; }

bool LogRecorder::failed() const { return pimpl_->failed_; }

bool LogRecorder::refused() const { return pimpl_->out_.refused(); }

long LogRecorder::scansWritten() const { return pimpl_->scans_written_; }

std::uint64_t LogRecorder::bytesWritten() const { return pimpl_->bytes_written_; }

const std::string& LogRecorder::what() const { return pimpl_->what_; }

long LogRecorder::scansReceived() const { return pimpl_->scans_received_; }

long LogRecorder::msecSinceLastResponse() const {
  const long long since = nowNanoseconds() - pimpl_->last_response_;
  return static_cast<long>(since / 1000000);
}

void LogRecorder::noteSilenceStart() { pimpl_->last_response_ = nowNanoseconds(); }

void LogRecorder::responseReceived(const Response& response) {
  pImpl& self = *pimpl_;
  self.last_response_ = nowNanoseconds();
  const bool scan = isScan(response);
  if (scan) ++self.scans_received_;
  std::lock_guard<std::mutex> hold(self.lock_);
  if (isParameterResponse(response)) self.parameters_ = response;
  if (!self.writing_ || !self.write(response) || !scan) return;
  const long written = ++self.scans_written_;
  if (self.scan_limit_ > 0 && written >= self.scan_limit_) {
    self.full_ = true;
    self.writing_ = false;
  }
}

}  // namespace rimo_recording
