#include "stop_signal.h"

#include <unistd.h>

#include "signals/signals.h"

namespace rimo_record {

namespace {

// A user who presses Ctrl-C again while the sensor is being stopped wants the program to
// end, not the recording thrown away: the stop is bounded, so the signal is only answered.
constexpr char kStillStopping[] =
    "rimo-record: stopping the sensor; the log is kept and written when it has stopped\n";

void answerAgain(int count) {
  if (count < 2) return;
  const ssize_t written = ::write(STDERR_FILENO, kStillStopping, sizeof kStillStopping - 1);
  (void)written;  // nothing to do about a message that cannot be written
}

}  // namespace

void catchStopSignals() { rimo_signals::catchInterrupts(answerAgain); }

bool stopSignalled() { return rimo_signals::interruptCount() > 0; }

}  // namespace rimo_record
