#pragma once

#include <memory>

namespace lumo {

class ConditionVariable;

// A non-recursive lock.
class Mutex {
 public:
  Mutex();
  ~Mutex();  // releases the lock if it is still held
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock();
  // Ignored unless the calling thread holds the lock.
  void unlock();

 private:
  friend class ConditionVariable;
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

// Holds a Mutex for the lifetime of the guard.
class LockGuard {
 public:
  explicit LockGuard(Mutex& mutex);
  ~LockGuard();
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace lumo
