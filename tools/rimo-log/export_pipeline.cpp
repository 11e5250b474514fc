#include "export_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <lumo/system/processors.h>
#include "export_writers.h"
#include "files/output_file.h"

namespace rimo_log {

namespace {

// Scans go through the threads in batches: one hand-over per batch, not per scan.
constexpr std::size_t kScansPerBatch = 32;
constexpr std::size_t kBatches = 16;
// Enough that the text keeps up with the decoding, which one thread does: a cloud's or a
// CSV's text of a scan takes some two to three times as long as its decoding.
constexpr int kMostFormatters = 6;

// One scan, copied out of the feeder, whose controller goes on to the next. The parameters,
// the same for most of a log, are shared by every scan they are in force for.
struct ScanCopy {
  long index = 0;
  long line = 0;
  long timestamp = 0;
  long long time_ms = -1;
  std::vector<long> data;
  std::shared_ptr<const lumo::SensorParameter> parameter;
};

// Scans in a row and their text. Only one thread at a time works on a batch: the feeder's
// while it fills it, a formatter's until it is marked formatted, then the writer's.
struct Batch {
  std::vector<ScanCopy> scans;  // the first `used` hold scans; the rest are reused buffers
  std::size_t used = 0;
  Text text;
  long readings = 0;
  bool formatted = false;  // guarded by the pipeline's lock
};

// A formatter thread's own. What the writers ask of a scan's geometry (limits, directions,
// the view's points) comes from the library, made from each scan's parameters.
struct Formatter {
  std::unique_ptr<ScanFormatter> format;
  std::thread thread;
};

int formatterCount(int asked) {
  if (asked > 0) return asked;
  // The feeder's thread and the writer's take two processors.
  const int processors = lumo::availableProcessors();
  return std::clamp(processors - 2, 1, kMostFormatters);
}

}  // namespace

struct ExportPipeline::pImpl {
  pImpl(ScanWriter& writer, rimo_files::OutputFile& out) : writer_(writer), out_(out) {}

  ScanWriter& writer_;
  rimo_files::OutputFile& out_;  // written by the writer thread alone
  long readings_ = 0;            // the writer thread's count, read after finish
  std::vector<std::unique_ptr<Formatter>> formatters_;
  std::vector<std::unique_ptr<Batch>> batches_;             // every batch there is
  Batch* filling_ = nullptr;                                // the feeder's, not yet handed over
  std::shared_ptr<const lumo::SensorParameter> parameter_;  // of the feeder's last scan
  std::thread writer_thread_;

  std::mutex lock_;  // guards the queues, the flags and the batches' formatted flags
  std::condition_variable to_format_changed_;  // formatters wait on it
  std::condition_variable formatted_;          // the writer waits on it
  std::condition_variable spare_changed_;      // the feeder waits on it
  std::deque<Batch*> in_order_;                // handed over, not yet written, oldest first
  std::deque<Batch*> to_format_;
  std::vector<Batch*> spare_;
  bool done_ = false;    // no more scans: the threads end once everything is written
  bool failed_ = false;  // a write failed
  bool finished_ = false;

  bool takeSpare();
  void handOver();
  void stopAll();
  void format(Formatter& formatter);
  void formatBatch(Formatter& formatter, Batch& batch);
  void write();
};

ExportPipeline::ExportPipeline(ScanWriter& writer, rimo_files::OutputFile& out, int formatters)
    : pimpl_(std::make_unique<pImpl>(writer, out)) {
  pImpl& p = *pimpl_;
  for (std::size_t i = 0; i < kBatches; ++i) {
    p.batches_.push_back(std::make_unique<Batch>());
    p.spare_.push_back(p.batches_.back().get());
  }
  for (int i = 0; i < formatterCount(formatters); ++i) {
    auto formatter = std::make_unique<Formatter>();
    formatter->format = writer.formatter();
    p.formatters_.push_back(std::move(formatter));
  }
  for (auto& formatter : p.formatters_) {
    Formatter* self = formatter.get();
    self->thread = std::thread([&p, self] { p.format(*self); });
  }
  p.writer_thread_ = std::thread([&p] { p.write(); });
}

ExportPipeline::~ExportPipeline() { finish(); }

bool ExportPipeline::push(const DecodedScan& scan) {
  pImpl& p = *pimpl_;
  if (p.filling_ == nullptr && !p.takeSpare()) return false;
  Batch& batch = *p.filling_;
  if (batch.used == batch.scans.size()) batch.scans.emplace_back();
  ScanCopy& copy = batch.scans[batch.used++];
  copy.index = scan.index;
  copy.line = scan.line;
  copy.timestamp = scan.timestamp;
  copy.time_ms = scan.time_ms;
  copy.data.assign(scan.data->begin(), scan.data->end());
  if (p.parameter_ == nullptr || *p.parameter_ != *scan.parameter) {
    p.parameter_ = std::make_shared<const lumo::SensorParameter>(*scan.parameter);
  }
  copy.parameter = p.parameter_;
  if (batch.used == kScansPerBatch) p.handOver();
  return true;
}

bool ExportPipeline::finish() {
  pImpl& p = *pimpl_;
  if (p.finished_) return !p.failed_;
  p.finished_ = true;
  if (p.filling_ != nullptr && p.filling_->used > 0) p.handOver();
  {
    std::lock_guard<std::mutex> guard(p.lock_);
    p.done_ = true;
  }
  p.stopAll();
  for (auto& formatter : p.formatters_) formatter->thread.join();
  p.writer_thread_.join();
  std::lock_guard<std::mutex> guard(p.lock_);
  return !p.failed_;
}

long ExportPipeline::readings() const { return pimpl_->readings_; }

bool ExportPipeline::pImpl::takeSpare() {
  std::unique_lock<std::mutex> guard(lock_);
  spare_changed_.wait(guard, [this] { return !spare_.empty() || failed_; });
  if (failed_) return false;
  filling_ = spare_.back();
  spare_.pop_back();
  return true;
}

void ExportPipeline::pImpl::handOver() {
  Batch* batch = filling_;
  filling_ = nullptr;
  batch->formatted = false;
  batch->readings = 0;
  batch->text.clear();
  {
    std::lock_guard<std::mutex> guard(lock_);
    in_order_.push_back(batch);
    to_format_.push_back(batch);
  }
  to_format_changed_.notify_one();
}

void ExportPipeline::pImpl::stopAll() {
  to_format_changed_.notify_all();
  formatted_.notify_all();
  spare_changed_.notify_all();
}

void ExportPipeline::pImpl::format(Formatter& formatter) {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    to_format_changed_.wait(guard, [this] { return !to_format_.empty() || done_ || failed_; });
    if (failed_ || to_format_.empty()) return;
    Batch* batch = to_format_.front();
    to_format_.pop_front();
    guard.unlock();
    formatBatch(formatter, *batch);
    guard.lock();
    batch->formatted = true;
    formatted_.notify_one();
  }
}

void ExportPipeline::pImpl::formatBatch(Formatter& formatter, Batch& batch) {
  for (std::size_t i = 0; i < batch.used; ++i) {
    ScanCopy& scan = batch.scans[i];
    const DecodedScan decoded{scan.index,  scan.line, scan.timestamp,
                              &scan.data,  nullptr,   scan.parameter.get(),
                              scan.time_ms};
    batch.readings += formatter.format->format(decoded, batch.text);
  }
}

void ExportPipeline::pImpl::write() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    formatted_.wait(guard, [this] {
      return (!in_order_.empty() && in_order_.front()->formatted) || failed_ ||
             (done_ && in_order_.empty());
    });
    if (failed_ || in_order_.empty()) return;
    Batch* batch = in_order_.front();
    in_order_.pop_front();
    guard.unlock();
    // Straight to the file: this thread writes nothing else, and the batch's text, hundreds
    // of kilobytes, is copied once less.
    const bool written = out_.writeNow(batch->text.data(), batch->text.size());
    readings_ += batch->readings;
    batch->used = 0;
    guard.lock();
    spare_.push_back(batch);
    spare_changed_.notify_one();
    if (!written) {
      failed_ = true;
      guard.unlock();
      stopAll();
      return;
    }
  }
}

}  // namespace rimo_log
