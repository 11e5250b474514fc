#include "recording/log_recorder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include <lumo/protocol/response_lines.h>
#include "files/output_file.h"

namespace rimo_recording {

namespace {

using Clock = std::chrono::steady_clock;

// What reached the disk is synced at least this often: a crash of the machine costs the
// last seconds at most.
constexpr auto kSyncEvery = std::chrono::seconds(2);
// Responses waiting for a disk that does not take them: past this much the recording
// fails rather than fill the memory.
constexpr std::size_t kMostWaiting = 64u << 20;

// An accepted "PP" answer with its parameter lines: one refused (status 0E in time-stamp
// mode) must not replace the parameters a recording begins with.
bool isParameterResponse(const Response& response) {
  return response.size() > 2 && response[0] == "PP" && lumo::beginsWith(response[1], "00");
}

long long nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

std::string block(const Response& response) {
  std::string text;
  for (const std::string& line : response) {
    text += line;
    text += '\n';
  }
  text += '\n';
  return text;
}

std::string scans(long count) {
  if (count == 0) return "no scan";
  return count == 1 ? std::string("the scan") : "the " + std::to_string(count) + " scans";
}

// A response on its way to the disk.
struct Pending {
  std::string text;
  bool scan = false;
  bool new_part = false;  // the log before it is complete: it begins the next part
};

}  // namespace

struct LogRecorder::pImpl {
  // Guards everything below it up to the writer's own state: the receiving thread queues
  // responses, the writer takes them, the owner begins, stops and finishes.
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Pending> queue_;
  std::size_t queued_bytes_ = 0;
  bool stopping_ = false;  // the writer ends once the queue is written
  Response parameters_;    // the last "PP" response seen
  long scan_limit_ = 0;
  long scans_accepted_ = 0;
  bool begun_ = false;
  // The part being filled, as the responses are queued.
  std::uint64_t part_bytes_ = 0;
  long part_scans_ = 0;
  Clock::time_point part_begun_;
  std::string failure_;
  std::vector<std::string> logs_;  // in place

  // Set by open() and onFailure() while no writer runs.
  std::string path_;
  bool replace_ = false;
  LogSplit split_;
  std::function<void()> on_failure_;

  // The writer's own, and the owner's while no writer runs.
  rimo_files::OutputFile out_;
  std::thread writer_;
  long part_scans_written_ = 0;
  bool closed_ = false;  // a failed write has kept (or removed) the log already
  Clock::time_point last_sync_;
  bool unsynced_ = false;
  std::string what_;
  std::size_t most_waiting_ = kMostWaiting;  // guarded by lock_

  std::atomic<bool> writing_{false};
  std::atomic<bool> full_{false};
  std::atomic<bool> failed_{false};   // a write failed: the writer writes no more
  std::atomic<bool> overrun_{false};  // the disk fell too far behind: nothing more is taken
  std::atomic<int> part_{1};
  std::atomic<long> scans_written_{0};
  std::atomic<std::uint64_t> bytes_written_{0};
  std::atomic<long> responses_received_{0};
  std::atomic<long> scans_received_{0};
  std::atomic<long long> last_response_{nowNanoseconds()};
  std::atomic<long> stray_lines_{0};
  std::atomic<long> cut_off_{0};
  std::atomic<long> too_long_{0};

  std::string logName(int part) const { return split_.active() ? partName(path_, part) : path_; }

  // The caller holds lock_.
  void queue(Pending pending);
  bool partIsFull(std::size_t more) const;
  void beginPart();

  // The writer's thread (the owner's once it has been joined).
  void write();
  void syncIfDue();
  void writeBatch(std::deque<Pending>& batch);
  bool writeOut(std::uint64_t before, const std::vector<std::pair<std::uint64_t, long>>& ends);
  bool nextPart();
  bool keepPart();
  void tellKept();
  std::string shown(const std::string& placed) const;
  void fail(const std::string& why, std::uint64_t complete);
  void setFailure(const std::string& text);
  void stopWriter();
};

void LogRecorder::pImpl::queue(Pending pending) {
  queued_bytes_ += pending.text.size();
  part_bytes_ += pending.text.size();
  queue_.push_back(std::move(pending));
  wake_.notify_all();
}

bool LogRecorder::pImpl::partIsFull(std::size_t more) const {
  if (!split_.active() || part_scans_ == 0) return false;
  if (split_.bytes > 0 && part_bytes_ + more > split_.bytes) return true;
  return split_.seconds > 0 &&
         std::chrono::duration<double>(Clock::now() - part_begun_).count() >= split_.seconds;
}

// The next part begins as the first did: with the parameters in force.
void LogRecorder::pImpl::beginPart() {
  part_bytes_ = 0;
  part_scans_ = 0;
  part_begun_ = Clock::now();
  queue(Pending{parameters_.empty() ? std::string() : block(parameters_), false, true});
}

void LogRecorder::pImpl::write() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    const auto ready = [this] { return !queue_.empty() || stopping_; };
    if (unsynced_) {
      wake_.wait_until(hold, last_sync_ + kSyncEvery, ready);
    } else {
      wake_.wait(hold, ready);
    }
    std::deque<Pending> batch;
    batch.swap(queue_);
    queued_bytes_ = 0;
    const bool last = stopping_;
    hold.unlock();
    if (!failed_) writeBatch(batch);
    if (!failed_) syncIfDue();
    hold.lock();
    if (last && queue_.empty()) return;
  }
}

void LogRecorder::pImpl::syncIfDue() {
  if (!unsynced_ || Clock::now() < last_sync_ + kSyncEvery) return;
  if (!out_.sync()) {
    fail(out_.what(), out_.size());
    return;
  }
  unsynced_ = false;
  last_sync_ = Clock::now();
}

// The batch in one write, or as far as the disk takes it, part by part.
void LogRecorder::pImpl::writeBatch(std::deque<Pending>& batch) {
  // Where each response ends in the file, and the part's scans up to it.
  std::vector<std::pair<std::uint64_t, long>> ends;
  std::uint64_t before = out_.size();
  long scans = part_scans_written_;
  for (Pending& pending : batch) {
    if (pending.new_part) {
      if (!writeOut(before, ends) || !nextPart()) return;
      ends.clear();
      before = out_.size();
      scans = 0;
    }
    if (pending.text.empty()) continue;
    out_.write(pending.text);  // a failure shows in the write-out
    if (pending.scan) ++scans;
    ends.emplace_back(out_.size(), scans);
  }
  writeOut(before, ends);
}

// What was written since before goes out to the file. On a failure the log is cut back to
// the last response that reached it whole.
bool LogRecorder::pImpl::writeOut(std::uint64_t before,
                                  const std::vector<std::pair<std::uint64_t, long>>& ends) {
  if (ends.empty()) return true;
  const bool written = out_.flush();
  std::pair<std::uint64_t, long> complete{before, part_scans_written_};
  for (const auto& end : ends) {
    if (written || end.first <= out_.sizeWritten()) complete = end;
  }
  bytes_written_ += complete.first - before;
  scans_written_ += complete.second - part_scans_written_;
  part_scans_written_ = complete.second;
  unsynced_ = true;
  if (!written) fail(out_.what(), complete.first);
  return written;
}

// The name of a log in place as given, unless its folder was renamed meanwhile.
std::string LogRecorder::pImpl::shown(const std::string& placed) const {
  const std::string given = logName(part_);
  std::error_code error;
  return std::filesystem::equivalent(given, placed, error) ? given : placed;
}

// After a recording stopped by a disk far behind: where what came before is kept.
void LogRecorder::pImpl::tellKept() {
  std::lock_guard<std::mutex> hold(lock_);
  failure_ += "; " + logs_.back() + " keeps " + scans(part_scans_written_) + " written before";
}

// The part filled so far, synced and in place.
bool LogRecorder::pImpl::keepPart() {
  if (out_.keep(out_.size())) {
    std::lock_guard<std::mutex> hold(lock_);
    logs_.push_back(shown(out_.placedPath()));
    return true;
  }
  setFailure(out_.what() + "; " + scans(part_scans_written_) + " of it stay in " +
             out_.partialPath());
  return false;
}

bool LogRecorder::pImpl::nextPart() {
  closed_ = true;
  if (!keepPart()) return false;
  const std::string done = logs_.back();
  ++part_;
  part_scans_written_ = 0;
  out_.setDurable(true);
  if (out_.open(logName(part_), replace_)) {
    closed_ = false;
    return true;
  }
  setFailure(out_.what() + "; the recording ended with " + done);
  return false;
}

// A write failed: what reached the disk whole is kept, under the log's name if it can be.
void LogRecorder::pImpl::fail(const std::string& why, std::uint64_t complete) {
  const std::string written = scans(part_scans_written_) + " written before";
  closed_ = true;
  if (complete == 0) {
    out_.discard();
    setFailure(why + "; nothing of " + logName(part_) + " reached the disk");
  } else if (out_.keep(complete)) {
    const std::string placed = shown(out_.placedPath());
    {
      std::lock_guard<std::mutex> hold(lock_);
      logs_.push_back(placed);
    }
    setFailure(why + "; " + placed + " keeps " + written);
  } else {
    setFailure(why + "; " + written + " stay in " + out_.partialPath());
  }
}

void LogRecorder::pImpl::setFailure(const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    failure_ = text;
    writing_ = false;
    queue_.clear();
    queued_bytes_ = 0;
  }
  failed_ = true;
  if (on_failure_ && !overrun_) on_failure_();
}

void LogRecorder::pImpl::stopWriter() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    writing_ = false;
    stopping_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
  stopping_ = false;
}

// What a recording holds survives a signal that ends the program (a quit, a reader of its
// messages that went away): it stays beside the destination.
LogRecorder::LogRecorder() : pimpl_(std::make_unique<pImpl>()) { pimpl_->out_.keepOnSignal(); }

LogRecorder::~LogRecorder() { discard(); }

bool LogRecorder::isScan(const Response& response) {
  if (response.size() < 3) return false;
  if (lumo::responseKind(response[0], response.size()) != lumo::ResponseKind::RangeData) {
    return false;
  }
  return lumo::beginsWith(response[1], "00") || lumo::beginsWith(response[1], "99");
}

std::string LogRecorder::partName(const std::string& path, int number) {
  const std::filesystem::path whole(path);
  char sequence[16];
  std::snprintf(sequence, sizeof sequence, "-%04d", number);
  std::filesystem::path part = whole;
  part.replace_filename(whole.stem().string() + sequence + whole.extension().string());
  return part.string();
}

bool LogRecorder::open(const std::string& path, bool replace, const LogSplit& split) {
  pImpl& self = *pimpl_;
  self.stopWriter();
  std::lock_guard<std::mutex> hold(self.lock_);
  self.writing_ = false;
  self.full_ = false;
  self.failed_ = false;
  self.overrun_ = false;
  self.failure_.clear();
  self.logs_.clear();
  self.scans_written_ = 0;
  self.bytes_written_ = 0;
  self.scans_accepted_ = 0;
  self.stray_lines_ = 0;
  self.cut_off_ = 0;
  self.too_long_ = 0;
  self.path_ = path;
  self.replace_ = replace;
  self.split_ = split;
  self.part_ = 1;
  self.part_scans_written_ = 0;
  self.closed_ = false;
  self.unsynced_ = false;
  self.out_.setDurable(true);
  self.begun_ = self.out_.open(self.logName(1), replace);
  if (!self.begun_) self.what_ = self.out_.what();
  return self.begun_;
}

bool LogRecorder::start() {
  pImpl& self = *pimpl_;
  std::lock_guard<std::mutex> hold(self.lock_);
  if (!self.begun_ || self.failed_ || self.overrun_) {
    self.what_ = !self.begun_ ? "no log is open." : self.failure_;
    return false;
  }
  if (!self.writer_.joinable()) {
    self.last_sync_ = Clock::now();
    self.part_begun_ = Clock::now();
    self.writer_ = std::thread([&self] { self.write(); });
  }
  if (!self.parameters_.empty()) self.queue(Pending{block(self.parameters_), false, false});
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

void LogRecorder::setMostWaiting(std::size_t bytes) {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  pimpl_->most_waiting_ = bytes;
}

void LogRecorder::stop() {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  pimpl_->writing_ = false;
}

bool LogRecorder::finish() {
  pImpl& self = *pimpl_;
  self.stopWriter();
  if (!self.begun_) return false;
  self.begun_ = false;
  const bool kept = self.closed_ || self.keepPart();
  if (kept && !self.failed_ && !self.overrun_) return true;
  if (kept && !self.failed_) self.tellKept();
  self.what_ = failure();
  return false;
}

void LogRecorder::discard() {
  pImpl& self = *pimpl_;
  self.stopWriter();
  self.begun_ = false;
  self.out_.discard();
}

void LogRecorder::onFailure(std::function<void()> callback) {
  pimpl_->on_failure_ = std::move(callback);
}

bool LogRecorder::recording() const { return pimpl_->writing_; }

bool LogRecorder::full() const { return pimpl_->full_; }

bool LogRecorder::failed() const { return pimpl_->failed_ || pimpl_->overrun_; }

std::string LogRecorder::failure() const {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  return pimpl_->failure_;
}

bool LogRecorder::refused() const { return pimpl_->out_.refused(); }

long LogRecorder::scansWritten() const { return pimpl_->scans_written_; }

std::uint64_t LogRecorder::bytesWritten() const { return pimpl_->bytes_written_; }

std::string LogRecorder::currentLog() const { return pimpl_->logName(pimpl_->part_); }

std::vector<std::string> LogRecorder::logs() const {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  return pimpl_->logs_;
}

LeftOut LogRecorder::leftOut() const {
  return LeftOut{pimpl_->stray_lines_, pimpl_->cut_off_, pimpl_->too_long_};
}

const std::string& LogRecorder::what() const { return pimpl_->what_; }

rimo_status::Status LogRecorder::status() const {
  const std::string& what = pimpl_->what_;
  if (what.empty()) return rimo_status::Status();
  return refused() ? rimo_status::Status::usage(what) : rimo_status::Status::problem(what);
}

long LogRecorder::responsesReceived() const { return pimpl_->responses_received_; }

long LogRecorder::scansReceived() const { return pimpl_->scans_received_; }

long LogRecorder::msecSinceLastResponse() const {
  const long long since = nowNanoseconds() - pimpl_->last_response_;
  return static_cast<long>(since / 1000000);
}

void LogRecorder::noteSilenceStart() { pimpl_->last_response_ = nowNanoseconds(); }

void LogRecorder::responseReceived(const Response& response) {
  pImpl& self = *pimpl_;
  self.last_response_ = nowNanoseconds();
  ++self.responses_received_;
  const bool scan = isScan(response);
  if (scan) ++self.scans_received_;
  std::unique_lock<std::mutex> hold(self.lock_);
  if (isParameterResponse(response)) self.parameters_ = response;
  if (!self.writing_) return;
  std::string text = block(response);
  if (self.queued_bytes_ + text.size() > self.most_waiting_) {
    // The writer goes on with what came before (only a failed write stops it): finish()
    // puts that in place and says so.
    self.failure_ = self.logName(self.part_) +
                    ": the disk takes the log more slowly than it comes; the recording stopped";
    self.writing_ = false;
    hold.unlock();
    self.overrun_ = true;
    if (self.on_failure_) self.on_failure_();
    return;
  }
  if (scan && self.partIsFull(text.size())) self.beginPart();
  if (scan) ++self.part_scans_;
  self.queue(Pending{std::move(text), scan, false});
  if (!scan) return;
  const long accepted = ++self.scans_accepted_;
  if (self.scan_limit_ > 0 && accepted >= self.scan_limit_) {
    self.full_ = true;
    self.writing_ = false;
  }
}

void LogRecorder::responseDropped(rimo_recording::Dropped what) {
  pImpl& self = *pimpl_;
  if (!self.writing_) return;
  switch (what) {
    case rimo_recording::Dropped::StrayLine:
      ++self.stray_lines_;
      break;
    case rimo_recording::Dropped::CutOff:
      ++self.cut_off_;
      break;
    case rimo_recording::Dropped::TooLong:
      ++self.too_long_;
      break;
  }
}

}  // namespace rimo_recording
