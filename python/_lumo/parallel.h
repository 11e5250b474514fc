#pragma once

// Work spread over threads, without the GIL: read_log's passes over the parts of a log.

#include <cstddef>
#include <functional>

namespace lumo_python {

// Runs work(i) once for every i below count on up to `threads` threads, the caller's among
// them, and returns when every thread has ended. The first exception a task throws is
// thrown again then; the tasks not yet begun are skipped after it.
void runTasks(std::size_t count, int threads, const std::function<void(std::size_t)>& work);

}  // namespace lumo_python
