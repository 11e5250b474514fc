#pragma once

// A log's summary as one JSON object: what rimo-log info --json prints and what the Python
// bindings' lumo.info returns.

#include <cstddef>
#include <string>

#include "summary/log_summary.h"

namespace rimo_summary {

// How many entries of each list the JSON form keeps (the full counts come with them).
constexpr std::size_t kListedInJson = 1000;

// One line, no line end.
std::string summaryJson(const LogSummary& summary);

}  // namespace rimo_summary
