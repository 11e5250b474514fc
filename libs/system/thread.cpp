#include <lumo/system/thread.h>

#include <atomic>
#include <climits>
#include <system_error>
#include <thread>

#include "thread_p.h"

namespace lumo {

int callsPerRun(int times) { return times == -1 ? INT_MAX : times; }

struct Thread::pImpl {
  int (*function)(void*);
  void* argument;
  // Written by the owning thread before the worker starts.
  int times = 1;
  // Written only by the worker; the owner reads it after joining.
  int result = -1;
  // Set by the owner when a run starts, cleared by the worker when it ends; atomic so the
  // owner may poll it while the run goes on.
  std::atomic<bool> running{false};
  std::thread worker;
  // The worker's id while it runs, so that calls made from inside the function can be told
  // apart without touching `worker`, which the owner replaces.
  std::atomic<std::thread::id> worker_id{std::thread::id()};

  void body() {
    worker_id.store(std::this_thread::get_id());
    for (int call = 0; call < times; ++call) result = function(argument);
    worker_id.store(std::thread::id());
    running.store(false, std::memory_order_release);
  }

  bool calledFromWorker() const { return worker_id.load() == std::this_thread::get_id(); }

  void join() {
    if (worker.joinable() && !calledFromWorker()) worker.join();
  }
};

Thread::Thread(int (*function)(void*), void* args) : pimpl_(std::make_unique<pImpl>()) {
  pimpl_->function = function;
  pimpl_->argument = args;
}

Thread::~Thread() { pimpl_->join(); }

void Thread::run(int times) {
  if (pimpl_->running.load(std::memory_order_acquire)) return;
  // A finished run still has to be joined before its std::thread can be replaced.
  pimpl_->join();
  pimpl_->times = pimpl_->function == nullptr ? 0 : callsPerRun(times);
  pimpl_->running.store(true, std::memory_order_release);
  try {
    pimpl_->worker = std::thread([impl = pimpl_.get()] { impl->body(); });
  } catch (const std::system_error&) {
    // No thread could be created: the run simply does not happen.
    pimpl_->running.store(false, std::memory_order_release);
  }
}

int Thread::wait() {
  // From inside the function a join would deadlock; hand back what is known so far.
  if (pimpl_->calledFromWorker()) return pimpl_->result;
  pimpl_->join();
  return pimpl_->result;
}

bool Thread::isRunning() const { return pimpl_->running.load(std::memory_order_acquire); }

}  // namespace lumo
