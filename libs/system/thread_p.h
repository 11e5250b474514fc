#pragma once

namespace lumo {

// The number of calls one run of `times` makes: -1 stands for 2147483647, and a count of
// 0 or less makes none.
int callsPerRun(int times);

}  // namespace lumo
