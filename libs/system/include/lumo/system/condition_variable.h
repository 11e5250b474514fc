#pragma once

#include <memory>

namespace lumo {

class Mutex;

// A wait condition that lets only one wait be pending at a time.
class ConditionVariable {
 public:
  ConditionVariable();
  ~ConditionVariable();
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // The caller holds mutex. False at once while another wait is pending, or on timeout;
  // true when woken. timeout -1 waits without limit.
  bool wait(Mutex* mutex, int timeout = -1);
  void wakeup();
  void wakeupAll();
  bool isWaiting() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace lumo
