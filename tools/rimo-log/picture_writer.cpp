/*
 * Makes pictures into PNG files on several threads while the caller goes on producing more.
 * write() queues a picture with a running number and blocks while the queue is full; the workers
 * take pictures from the front and save them outside the lock. The earliest failure is kept, makes
 * further write() calls return false and is reported once by finish(), which the destructor also
 * calls.
 */
#include "picture_writer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <lumo/system/processors.h>
#include "cli/program.h"
#include "files/output_file.h"
#include "log_jobs.h"

namespace rimo_log {

namespace {

// Bounds the pictures held in memory: with 4 threads up to 8 wait while 4 more are being saved.
constexpr std::size_t kWaitingPerThread = 2;

struct Job {
  long order = 0;
  std::unique_ptr<Picture> picture;
  std::string path;
};

// The picture as PNG into a file written beside its destination: ok, or a problem that says
// why not.
rimo_status::Status savePicture(const Picture& picture, const std::string& path, bool force,
                                const std::string& input) {
  std::string png;
  if (!picture.png(png)) {
    return rimo_status::Status::problem(
        rimo_cli::located(path, 0, "the picture could not be made into a PNG"));
  }
  rimo_files::OutputFile out;
  if (!out.open(path, force, input) || !out.write(png) || !out.commit()) {
    return rimo_status::Status::problem(out.what());
  }
  return rimo_status::Status();
}

}  // namespace

struct PictureWriter::pImpl {
  bool force_ = false;
  std::string input_;
  std::size_t most_waiting_ = 0;
  std::vector<std::thread> threads_;
  std::mutex lock_;  // guards everything below
  std::condition_variable changed_;
  std::deque<Job> waiting_;
  long next_order_ = 0;
  long failed_order_ = -1;  // the earliest picture that failed, -1 none
  std::string failure_;     // why it failed
  bool done_ = false;
  bool finished_ = false;

  void run();
};

void PictureWriter::pImpl::run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    // With done_ set the workers still empty the queue before they return, so no accepted picture
    // is dropped.
    changed_.wait(guard, [this] { return !waiting_.empty() || done_; });
    if (waiting_.empty()) return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    // Producer and workers wait on the same condition variable; waking just one could pick a
    // worker while write() is the one that can go on.
    changed_.notify_all();
    guard.unlock();
    const rimo_status::Status saved = savePicture(*job.picture, job.path, force_, input_);
    job.picture.reset();
    guard.lock();
    // Pictures may finish out of order: if number 5 fails before number 3 does, 3 replaces it, and
    // the message is that of the earlier picture.
    if (!saved.ok() && (failed_order_ < 0 || job.order < failed_order_)) {
      failed_order_ = job.order;
      failure_ = saved.text();
    }
  }
}

PictureWriter::PictureWriter(int threads, bool force, const std::string& input)
    : pimpl_(std::make_unique<pImpl>()) {
  pImpl& p = *pimpl_;
  p.force_ = force;
  p.input_ = input;
  const int count = threads > 0 ? threads : lumo::availableProcessors();
  p.most_waiting_ = static_cast<std::size_t>(count) * kWaitingPerThread;
  for (int i = 0; i < count; ++i) p.threads_.emplace_back([&p] { p.run(); });
}

PictureWriter::~PictureWriter() { finish(); }

bool PictureWriter::write(std::unique_ptr<Picture> picture, const std::string& path) {
  pImpl& p = *pimpl_;
  std::unique_lock<std::mutex> guard(p.lock_);
  p.changed_.wait(guard,
                  [&p] { return p.waiting_.size() < p.most_waiting_ || p.failed_order_ >= 0; });
  if (p.failed_order_ >= 0) return false;
  p.waiting_.push_back({p.next_order_++, std::move(picture), path});
  p.changed_.notify_all();
  return true;
}

bool PictureWriter::finish() {
  pImpl& p = *pimpl_;
  // A later call, such as the destructor's, repeats the result without joining or reporting again.
  if (p.finished_) return p.failed_order_ < 0;
  p.finished_ = true;
  {
    std::lock_guard<std::mutex> guard(p.lock_);
    p.done_ = true;
  }
  p.changed_.notify_all();
  for (std::thread& thread : p.threads_) thread.join();
  // Read without the lock, since every worker has been joined.
  if (p.failed_order_ < 0) return true;
  rimo_cli::report(p.failure_);
  return false;
}

}  // namespace rimo_log
