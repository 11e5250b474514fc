#pragma once

#include <ctime>

namespace lumo {

// Milliseconds since local midnight of the given wall-clock time, 0 to 86399999.
int msecsOfDay(std::time_t seconds, long nanoseconds);

// msec times scale, truncated toward zero and kept within int; 0 for a scale that is not a
// number.
int scaledDelay(int msec, double scale);

}  // namespace lumo
