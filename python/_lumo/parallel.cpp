/*
 * Hands out task numbers from one shared atomic counter, so a thread with short tasks takes more
 * of them, while the caller works beside its helpers.
 */
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace lumo_python {

void runTasks(std::size_t count, int threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  std::exception_ptr first;  // guarded by lock
  const auto run = [&] {
    for (;;) {
      const std::size_t task = next++;
      if (task >= count || failed) return;
      try {
        work(task);
      } catch (...) {
        std::lock_guard<std::mutex> guard(lock);
        if (!first) first = std::current_exception();
        failed = true;
      }
    }
  };
  // The caller counts as one thread: 3 tasks on 8 threads give min(3, 8) - 1 = 2 helpers, and 0
  // tasks give 0.
  const std::size_t helpers =
      std::min(count, static_cast<std::size_t>(std::max(threads, 1))) - (count > 0 ? 1 : 0);
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  try {
    for (std::size_t i = 0; i < helpers; ++i) pool.emplace_back(run);
  } catch (...) {
    // No thread to be had: the ones started and the caller's do the work.
  }
  run();
  for (std::thread& thread : pool) thread.join();
  // Read without the lock, since the joins have ended every other writer.
  if (first) std::rethrow_exception(first);
}

}  // namespace lumo_python
