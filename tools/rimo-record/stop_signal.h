#pragma once

// Ctrl-C, a closed terminal and kill end a recording cleanly: such a signal only raises a
// flag that the recording loop reads. Later ones while the sensor is being stopped (which
// every wait bounds) are answered with a message; the log is kept either way.

namespace rimo_record {

// Catches SIGINT, SIGTERM and SIGHUP from now on, in place of the output file's own
// handler, which would remove the log being written.
void catchStopSignals();
// Whether one of them came.
bool stopSignalled();

}  // namespace rimo_record
