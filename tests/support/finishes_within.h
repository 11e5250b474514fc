#pragma once

// For tests whose only way to fail would be to hang: the step runs on a thread of its own
// and the test waits for it a bounded time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace test_support {

// Runs step and waits for it at most `limit` (generous: a bound, never a timing). A step
// still running then fails the test with `what` and ends the test program at once: the
// stuck thread can neither be joined nor be left running on the test's state.
template <typename Step>
void finishesWithin(std::chrono::seconds limit, const char* what, Step step) {
  std::packaged_task<void()> task(std::move(step));
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << what << " did not return within " << limit.count() << " s";
    std::fflush(stdout);
    std::_Exit(1);
  }
  runner.join();
}

}  // namespace test_support
