/*
 * Checks a condition variable that takes one waiter at a time and keeps a waiting flag. The
 * fixture's helper thread waits under the mutex while the test thread watches the flag, then wakes
 * it and joins it before reading the results. The flag is cleared by a wakeup, not by a timeout,
 * so a wait that timed out still makes the next one fail at once until somebody calls wakeup.
 */
#include <lumo/system/condition_variable.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <lumo/system/mutex.h>

namespace {

using lumo::ConditionVariable;
using lumo::LockGuard;
using lumo::Mutex;
using Clock = std::chrono::steady_clock;

class ConditionVariableTest : public testing::Test {
 protected:
  // Starts a thread that waits without limit and records what the wait returned.
  void startWaiter() {
    waiter_ = std::thread([this] {
      LockGuard guard(mutex_);
      result_ = condition_.wait(&mutex_) ? 1 : 0;
      data_seen_ = data_;
    });
    while (!condition_.isWaiting()) std::this_thread::yield();
  }

  Mutex mutex_;
  ConditionVariable condition_;
  std::thread waiter_;
  // -1 until the wait has returned, then 1 for true and 0 for false.
  std::atomic<int> result_{-1};
  int data_ = 0;  // guarded by mutex_
  // Written by the waiter and read after the join, which orders the two.
  int data_seen_ = 0;
};

TEST_F(ConditionVariableTest, NewConditionIsNotWaiting) { EXPECT_FALSE(condition_.isWaiting()); }

TEST_F(ConditionVariableTest, WakeupEndsAWaitWithTrue) {
  startWaiter();
  {
    // The waiter released the lock while it waits, so it can be taken here.
    LockGuard guard(mutex_);
    // Set under the lock before the wakeup, so the waiter finds 5 once it has the lock back.
    data_ = 5;
    condition_.wakeup();
  }
  waiter_.join();
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(data_seen_, 5) << "the waiter holds the lock again on return";
  EXPECT_FALSE(condition_.isWaiting());
}

TEST_F(ConditionVariableTest, WakeupAllEndsAWaitWithTrue) {
  startWaiter();
  condition_.wakeupAll();
  waiter_.join();
  EXPECT_EQ(result_, 1);
  EXPECT_FALSE(condition_.isWaiting());
}

TEST_F(ConditionVariableTest, SecondWaitWhileOneIsPendingIsRefusedAtOnce) {
  startWaiter();
  {
    LockGuard guard(mutex_);
    EXPECT_FALSE(condition_.wait(&mutex_));  // no limit: would hang if it waited
    EXPECT_FALSE(condition_.wait(&mutex_, 0));
  }
  condition_.wakeup();
  waiter_.join();
  EXPECT_EQ(result_, 1);
}

TEST_F(ConditionVariableTest, TimeoutLeavesTheWaitingFlagUntilTheNextWakeup) {
  LockGuard guard(mutex_);
  const auto start = Clock::now();
  EXPECT_FALSE(condition_.wait(&mutex_, 20));
  // A lower bound only, since a loaded machine may return later.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
  EXPECT_TRUE(condition_.isWaiting());
  EXPECT_FALSE(condition_.wait(&mutex_));  // refused at once, although nobody waits

  condition_.wakeup();
  EXPECT_FALSE(condition_.isWaiting());
  const auto again = Clock::now();
  EXPECT_FALSE(condition_.wait(&mutex_, 20));
  EXPECT_GE(Clock::now() - again, std::chrono::milliseconds(20)) << "waits again after wakeup";
}

TEST_F(ConditionVariableTest, ZeroTimeoutReturnsFalse) {
  LockGuard guard(mutex_);
  EXPECT_FALSE(condition_.wait(&mutex_, 0));
}

TEST_F(ConditionVariableTest, WakeupWithoutWaiterIsNotKeptForLater) {
  condition_.wakeup();
  LockGuard guard(mutex_);
  // Ends by its timeout; a remembered wakeup would make it true.
  EXPECT_FALSE(condition_.wait(&mutex_, 10));
}

TEST_F(ConditionVariableTest, WokenWaiterCanWaitAgainAtOnce) {
  std::atomic<int> woken{0};
  waiter_ = std::thread([&] {
    LockGuard guard(mutex_);
    for (int i = 0; i < 2; ++i) woken += condition_.wait(&mutex_) ? 1 : 0;
  });
  // wakeup clears the flag before the lock is released, so the second pass can only see the flag
  // of the second wait.
  for (int i = 0; i < 2; ++i) {
    while (!condition_.isWaiting()) std::this_thread::yield();
    LockGuard guard(mutex_);  // taken only once the waiter sleeps
    condition_.wakeup();
  }
  waiter_.join();
  EXPECT_EQ(woken, 2);
}

TEST_F(ConditionVariableTest, NullMutexIsRefused) {
  EXPECT_FALSE(condition_.wait(nullptr));
  EXPECT_FALSE(condition_.isWaiting());
}

}  // namespace
