#include <lumo/system/mutex.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "finishes_within.h"

namespace {

using lumo::LockGuard;
using lumo::Mutex;
using test_support::finishesWithin;

constexpr std::chrono::seconds kLimit(10);

TEST(Mutex, GuardsASharedCounter) {
  Mutex mutex;
  long counter = 0;  // deliberately not atomic: only the lock protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        LockGuard guard(mutex);
        ++counter;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 40000);
}

TEST(Mutex, LockKeepsOtherThreadsOut) {
  Mutex mutex;
  std::atomic<bool> acquired{false};
  mutex.lock();
  std::thread other([&] {
    LockGuard guard(mutex);
    acquired = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired);
  mutex.unlock();
  other.join();
  EXPECT_TRUE(acquired);
}

TEST(Mutex, GuardReleasesAtTheEndOfItsScope) {
  Mutex mutex;
  { LockGuard guard(mutex); }
  // On a thread of its own: a guard that had kept the lock would hold it out.
  finishesWithin(kLimit, "locking after the guard's scope ended", [&] { LockGuard guard(mutex); });
}

TEST(Mutex, DestroyingAHeldLockReleasesIt) {
  finishesWithin(kLimit, "destroying a held lock", [] {
    auto mutex = std::make_unique<Mutex>();
    mutex->lock();
    mutex.reset();  // a std::mutex destroyed while held would be undefined behaviour
  });
}

TEST(Mutex, UnlockWithoutHoldingIsIgnored) {
  Mutex mutex;
  mutex.unlock();
  mutex.lock();
  std::thread other([&] { mutex.unlock(); });  // not the holder: must not release
  other.join();
  std::atomic<bool> acquired{false};
  std::thread contender([&] {
    LockGuard guard(mutex);
    acquired = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired);
  mutex.unlock();
  contender.join();
  EXPECT_TRUE(acquired);
}

}  // namespace
