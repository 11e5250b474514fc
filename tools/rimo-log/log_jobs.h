#pragma once

// Work on many logs at once, told as if one log came after the other: each log's work writes
// into texts of its own, printed (its standard output, then its standard error) once every
// log named before it has been printed. The threads run only a few logs ahead of the
// printing, so that memory stays flat however many logs are named.

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace rimo_log {

struct LogOutput {
  std::ostringstream out;
  std::ostringstream err;
};

// "rimo-log: text" into err, as rimo_cli::report puts it on standard error.
void reportTo(std::ostream& err, const std::string& text);

// work(i, output) for every i below count, on up to jobs threads (0: lumo::availableProcessors());
// the results in order.
std::vector<int> runInOrder(std::size_t count, int jobs,
                            const std::function<int(std::size_t, LogOutput&)>& work);

}  // namespace rimo_log
