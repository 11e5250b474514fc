#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>

namespace rimo_log {

// The processors this process may run on: a taskset's or a container's share, where the
// machine's count would start threads that only wait for each other.
inline int availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace rimo_log
