#pragma once

namespace lumo {

// The processors this process may run on, at least 1: a taskset's or a container's share,
// where the machine's count would start threads that only wait for each other.
int availableProcessors();

}  // namespace lumo
