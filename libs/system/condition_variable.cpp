#include <lumo/system/condition_variable.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <lumo/system/mutex.h>

namespace lumo {

// Wake-ups are counted under a gate of its own, so a wait returns true only for a real
// wake-up (never a spurious one), and a wake-up that comes after the waiter has checked
// the count but before it sleeps is not lost.
struct ConditionVariable::pImpl {
  std::mutex gate;
  std::condition_variable condition;
  unsigned long wakeups = 0;  // guarded by gate
  // True from the start of a wait until the next wake-up; a wait that times out leaves it
  // set, so later waits are refused until someone wakes the condition.
  std::atomic<bool> waiting{false};

  // The flag is cleared together with the count, so a woken waiter that returns and waits
  // again is never refused by the wake-up that woke it.
  void wake(bool all) {
    {
      std::lock_guard<std::mutex> lock(gate);
      ++wakeups;
      waiting.store(false);
    }
    if (all) {
      condition.notify_all();
    } else {
      condition.notify_one();
    }
  }
};

ConditionVariable::ConditionVariable() : pimpl_(std::make_unique<pImpl>()) {}

ConditionVariable::~ConditionVariable() = default;

bool ConditionVariable::wait(Mutex* mutex, int timeout) {
  if (mutex == nullptr) return false;
  // The flag is set under the gate, so a waker that has seen it set cannot count its
  // wake-up before this wait has taken note of the count.
  std::unique_lock<std::mutex> gate(pimpl_->gate);
  if (pimpl_->waiting.exchange(true)) return false;
  const unsigned long seen = pimpl_->wakeups;
  const auto woken = [this, seen] { return pimpl_->wakeups != seen; };
  mutex->unlock();
  bool result = true;
  if (timeout < 0) {
    pimpl_->condition.wait(gate, woken);
  } else {
    result = pimpl_->condition.wait_for(gate, std::chrono::milliseconds(timeout), woken);
  }
  gate.unlock();
  mutex->lock();
  return result;
}

void ConditionVariable::wakeup() { pimpl_->wake(false); }

void ConditionVariable::wakeupAll() { pimpl_->wake(true); }

bool ConditionVariable::isWaiting() const { return pimpl_->waiting.load(); }

}  // namespace lumo
