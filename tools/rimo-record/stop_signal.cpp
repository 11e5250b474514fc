#include "stop_signal.h"

#include <signal.h>

#include <atomic>

namespace rimo_record {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

std::atomic<bool> signalled{false};
struct sigaction earlier[kSignalCount];

extern "C" void noteStop(int) {
  signalled = true;
  // The next signal goes where it went before: the recording may be stuck, and the user
  // asks twice.
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &earlier[i], nullptr);
}

}  // namespace

void catchStopSignals() {
  static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(kSignals[i], &action, &earlier[i]);
  }
}

bool stopSignalled() { return signalled; }

}  // namespace rimo_record
