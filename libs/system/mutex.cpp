#include <lumo/system/mutex.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace lumo {

// Built on std::mutex rather than the toolkit's lock so that ThreadSanitizer sees every
// acquisition. The owner is recorded because a std::mutex must neither be destroyed while
// held nor unlocked by a thread that does not hold it.
struct Mutex::pImpl {
  std::mutex mutex;
  std::atomic<std::thread::id> owner{std::thread::id()};

  bool heldByCaller() const { return owner.load() == std::this_thread::get_id(); }
};

Mutex::Mutex() : pimpl_(std::make_unique<pImpl>()) {}

Mutex::~Mutex() {
  if (pimpl_->heldByCaller()) unlock();
}

void Mutex::lock() {
  pimpl_->mutex.lock();
  pimpl_->owner.store(std::this_thread::get_id());
}

// Unlocking a lock the caller does not hold is ignored instead of corrupting the lock.
void Mutex::unlock() {
  if (!pimpl_->heldByCaller()) return;
  pimpl_->owner.store(std::thread::id());
  pimpl_->mutex.unlock();
}

struct LockGuard::pImpl {
  Mutex* mutex;
};

LockGuard::LockGuard(Mutex& mutex) : pimpl_(std::make_unique<pImpl>(pImpl{&mutex})) {
  pimpl_->mutex->lock();
}

LockGuard::~LockGuard() { pimpl_->mutex->unlock(); }

}  // namespace lumo
