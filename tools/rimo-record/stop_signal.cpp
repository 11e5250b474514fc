#include "stop_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace rimo_record {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> signalled{false};

// A user who presses Ctrl-C again while the sensor is being stopped wants the program to
// end, not the recording thrown away: the stop is bounded, so the signal is only answered.
constexpr char kStillStopping[] =
    "rimo-record: stopping the sensor; the log is kept and written when it has stopped\n";

extern "C" void noteStop(int) {
  if (signalled.exchange(true)) {
    const ssize_t written = ::write(STDERR_FILENO, kStillStopping, sizeof kStillStopping - 1);
    (void)written;  // nothing to do about a message that cannot be written
  }
}

}  // namespace

void catchStopSignals() {
  static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
  for (int signal_number : kSignals) {
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

bool stopSignalled() { return signalled; }

}  // namespace rimo_record
