#include "log_jobs.h"

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include <lumo/system/processors.h>
#include "cli/program.h"
#include "log_walk.h"

namespace rimo_log {

namespace {

// How many logs the threads may run ahead of the printing, per thread.
constexpr std::size_t kAheadPerThread = 4;

struct Slot {
  LogOutput output;
  int result = 0;
  bool done = false;  // guarded by the runner's lock
};

class Runner {
 public:
  Runner(std::size_t count, std::size_t threads,
         const std::function<int(std::size_t, LogOutput&)>& work)
      : work_(work), slots_(count), window_(threads * kAheadPerThread) {
    for (auto& slot : slots_) slot = std::make_unique<Slot>();
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
  }

  std::vector<int> printInOrder() {
    std::vector<int> results;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      Slot& slot = *slots_[i];
      {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&slot] { return slot.done; });
      }
      std::cout << slot.output.out.str() << std::flush;
      std::cerr << slot.output.err.str() << std::flush;
      results.push_back(slot.result);
      slots_[i].reset();  // its texts go
      {
        std::lock_guard<std::mutex> guard(lock_);
        printed_ = i + 1;
      }
      changed_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
    return results;
  }

 private:
  void run() {
    for (;;) {
      std::size_t index = 0;
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard,
                      [this] { return next_ >= slots_.size() || next_ < printed_ + window_; });
        if (next_ >= slots_.size()) return;
        index = next_++;
        slot = slots_[index].get();
      }
      const int result = work_(index, slot->output);
      {
        std::lock_guard<std::mutex> guard(lock_);
        slot->result = result;
        slot->done = true;
      }
      changed_.notify_all();
    }
  }

  const std::function<int(std::size_t, LogOutput&)>& work_;
  std::vector<std::unique_ptr<Slot>> slots_;  // a slot is reset by the printer only once done
  const std::size_t window_;
  std::vector<std::thread> threads_;
  std::mutex lock_;  // guards next_, printed_ and the slots' done flags
  std::condition_variable changed_;
  std::size_t next_ = 0;     // the next log a thread takes
  std::size_t printed_ = 0;  // logs printed
};

}  // namespace

void reportTo(std::ostream& err, const std::string& text) {
  err << rimo_cli::programName() << ": " << text << "\n";
}

std::vector<int> runInOrder(std::size_t count, int jobs,
                            const std::function<int(std::size_t, LogOutput&)>& work) {
  const std::size_t threads = std::min<std::size_t>(
      count, static_cast<std::size_t>(jobs > 0 ? jobs : lumo::availableProcessors()));
  // Bars of several logs at once would draw over each other.
  if (threads > 1) showProgress(false);
  if (threads == 0) return {};
  return Runner(count, threads, work).printInOrder();
}

}  // namespace rimo_log
