#pragma once

namespace lumo {

// Milliseconds since the first call, on the local time of day: falls back by 86400000
// when the local clock passes midnight.
int ticks();

// Sleeps the calling thread for msec times the delay scale, truncated; <= 0 returns at once.
void delay(int msec);
void setDelayScale(double scale);

}  // namespace lumo
