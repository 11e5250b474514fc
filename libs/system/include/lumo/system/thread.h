#pragma once

#include <memory>

namespace lumo {

// Runs a plain function with one argument on a background thread, a given number of times
// in a row, and hands back the function's last result.
class Thread {
 public:
  Thread(int (*function)(void*), void* args);
  ~Thread();  // waits for a run in progress
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts one run of `times` calls (-1 means 2147483647); no second run while one is going.
  void run(int times);
  // Blocks until the run has finished and returns the last call's result (-1 before any).
  int wait();
  bool isRunning() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace lumo
