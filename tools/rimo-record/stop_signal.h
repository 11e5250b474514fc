#pragma once

// Ctrl-C, a closed terminal and kill end a recording cleanly: such a signal is only counted,
// and the recording loop reads the count. Later ones while the sensor is being stopped
// (which every wait bounds) are answered with a message; the log is kept either way.

namespace rimo_record {

// Catches SIGINT, SIGTERM and SIGHUP from now on (signals/signals.h: the recording, which
// stays, is the program's to end).
void catchStopSignals();
// Whether one of them came.
bool stopSignalled();

}  // namespace rimo_record
