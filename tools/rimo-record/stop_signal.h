#pragma once

// Ctrl-C, a closed terminal and kill end a recording cleanly: the first such signal only
// raises a flag that the recording loop reads. A second one ends the program at once, the
// way the signal's earlier handler would have (removing an unfinished output file).

namespace rimo_record {

// Catches SIGINT, SIGTERM and SIGHUP from now on. Call it after the output file is open,
// whose own handler then takes the second signal.
void catchStopSignals();
// Whether one of them came.
bool stopSignalled();

}  // namespace rimo_record
