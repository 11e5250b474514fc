#pragma once

#include <string>

#include "bindings.h"

namespace lumo_python {

// The columns of lumo.read_log for the log at path, as a dict, decoded on up to `threads`
// threads (0: the processors this process may run on) in `parts` parts (0: as many as
// suit its size; 1: on one decoder).
py::dict readLog(const std::string& path, int threads, int parts);

}  // namespace lumo_python
