/*
 * Checks lumo::Thread, which calls a function with a void pointer a given number of times on
 * another thread and keeps the last result for wait(). Counter makes results tell how many calls
 * were made, and Gate holds a call open so that a test can act during a run. The tests cover a
 * thread from before its first run, through repeated and refused runs, to its destruction.
 */
#include <lumo/system/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "thread_p.h"

namespace {

using lumo::Thread;

// Counts calls and returns the number of the call.
struct Counter {
  std::atomic<int> calls{0};
  // The nth call returns n, so the last result of a run equals the total number of calls so far.
  static int call(void* self) { return ++static_cast<Counter*>(self)->calls; }
};

// Holds each call until released, so tests can act while a run is in progress.
struct Gate {
  // Guards entered, open and calls; finished is atomic because a test reads it without this lock.
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;
  std::atomic<bool> finished{false};
  int calls = 0;

  static int call(void* self) {
    auto& gate = *static_cast<Gate*>(self);
    std::unique_lock<std::mutex> lock(gate.mutex);
    ++gate.calls;
    gate.entered = true;
    gate.changed.notify_all();
    // Waiting gives up the mutex, which release() needs in order to open the gate. The gate is not
    // closed again, so later calls would pass straight through.
    gate.changed.wait(lock, [&] { return gate.open; });
    gate.finished = true;
    return 42;
  }
  void awaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(Thread, NeverStartedWaitReturnsMinusOneAtOnce) {
  Counter counter;
  Thread thread(&Counter::call, &counter);
  EXPECT_FALSE(thread.isRunning());
  EXPECT_EQ(thread.wait(), -1);
  EXPECT_EQ(counter.calls, 0);
}

TEST(Thread, RunCallsTheFunctionTimesAndKeepsTheLastResult) {
  for (int times : {1, 2, 1000}) {
    Counter counter;
    Thread thread(&Counter::call, &counter);
    thread.run(times);
    EXPECT_EQ(thread.wait(), times);
    EXPECT_EQ(counter.calls, times);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.wait(), times) << "a second wait returns the same result";
  }
}

// Zero and negative counts other than -1 make no call and keep the earlier result: -1 before any
// call, 3 after the run of three.
TEST(Thread, RunWithoutCallsLeavesTheResult) {
  Counter counter;
  Thread thread(&Counter::call, &counter);
  for (int times : {0, -5}) {
    thread.run(times);
    EXPECT_EQ(thread.wait(), -1) << times;
  }
  thread.run(3);
  EXPECT_EQ(thread.wait(), 3);
  for (int times : {0, -5, INT_MIN}) {
    thread.run(times);
    EXPECT_EQ(thread.wait(), 3) << times;
  }
  EXPECT_EQ(counter.calls, 3);
}

// -1 asks for the largest int number of calls. For 0 and -2 any result that is not positive will
// do.
TEST(Thread, CallsPerRun) {
  EXPECT_EQ(lumo::callsPerRun(-1), 2147483647);
  EXPECT_EQ(lumo::callsPerRun(1), 1);
  EXPECT_EQ(lumo::callsPerRun(INT_MAX), INT_MAX);
  EXPECT_LE(lumo::callsPerRun(0), 0);
  EXPECT_LE(lumo::callsPerRun(-2), 0);
}

TEST(Thread, PassesTheArgument) {
  int value = 0;
  Thread thread(
      [](void* args) {
        *static_cast<int*>(args) = 7;
        return 0;
      },
      &value);
  thread.run(1);
  thread.wait();
  EXPECT_EQ(value, 7);
}

// Runs asked for during a run are dropped, not queued: a queued run(5) would bring the calls to 6.
TEST(Thread, NoSecondRunWhileRunning) {
  Gate gate;
  Thread thread(&Gate::call, &gate);
  thread.run(1);
  gate.awaitEntered();
  EXPECT_TRUE(thread.isRunning());
  thread.run(5);
  thread.run(-1);
  gate.release();
  EXPECT_EQ(thread.wait(), 42);
  EXPECT_EQ(gate.calls, 1);
  EXPECT_FALSE(thread.isRunning());
}

// The counter goes on across runs: 2, then 2 + 3 = 5, then 6 from the run nobody waits for, then
// 7.
TEST(Thread, RunsAgainAfterFinishing) {
  Counter counter;
  Thread thread(&Counter::call, &counter);
  thread.run(2);
  EXPECT_EQ(thread.wait(), 2);
  thread.run(3);
  EXPECT_EQ(thread.wait(), 5);
  // Without a wait in between: the finished run is joined before the next starts.
  thread.run(1);
  while (thread.isRunning()) std::this_thread::yield();
  thread.run(1);
  EXPECT_EQ(thread.wait(), 7);
}

// The releaser is declared outside the block so it can open the gate while the destructor is
// waiting, and be joined afterwards.
TEST(Thread, DestructorWaitsForTheRun) {
  Gate gate;
  std::thread releaser;
  {
    Thread thread(&Gate::call, &gate);
    thread.run(1);
    gate.awaitEntered();
    releaser = std::thread([&gate] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      gate.release();
    });
  }
  EXPECT_TRUE(gate.finished);
  releaser.join();
}

TEST(Thread, WaitFromInsideTheFunctionDoesNotDeadlock) {
  struct Self {
    Thread* thread = nullptr;
    int seen = 0;
  } self;
  Thread thread(
      [](void* args) {
        auto& me = *static_cast<Self*>(args);
        // Waiting for its own thread would never end, so wait() gives the result so far: -1 in the
        // first call, 9 in the second.
        me.seen = me.thread->wait();
        return 9;
      },
      &self);
  self.thread = &thread;
  thread.run(2);
  EXPECT_EQ(thread.wait(), 9);
  EXPECT_EQ(self.seen, 9) << "the second call sees the first call's result";
}

TEST(Thread, NullFunctionRunsNothing) {
  Thread thread(nullptr, nullptr);
  thread.run(3);
  EXPECT_EQ(thread.wait(), -1);
}

}  // namespace
