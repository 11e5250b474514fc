#pragma once

// The line rate a terminal runs at, as its settings say. On Linux the settings read through
// a pseudo-terminal's master are those of its slave, the side a serial connection opens.

namespace rimo_sim {

// The rate in bits per second; 0 when the settings cannot be read or name no standard rate.
long lineRate(int fd);
// Whether lineRate can report this rate.
bool isLineRate(long rate);

}  // namespace rimo_sim
