// rimo-log check: whether logs are intact, one line per damaged block in the style of a
// compiler's diagnostics (FILE:LINE: what) on standard output, for datasets and CI.

#include <algorithm>
#include <iostream>
#include <vector>

#include "cli/program.h"
#include "commands.h"
#include "log_walk.h"

namespace rimo_log {

namespace {

class DamagePrinter : public LogListener {
 public:
  explicit DamagePrinter(const std::string& file) : file_(file) {}

  void damage(const LogFeeder::Damage& damage) override {
    std::cout << rimo_cli::located(file_, damage.line, damage.what) << "\n";
    ++damaged_;
  }

  long damaged() const { return damaged_; }

 private:
  const std::string& file_;
  long damaged_ = 0;
};

// The status of one log: 0 intact, 1 damaged or without scans, 2 unreadable.
int checkOne(const std::string& log, long& damaged) {
  const std::string problem = logProblem(log);
  if (!problem.empty()) {
    rimo_cli::report(problem);
    return rimo_cli::kUsage;
  }
  DamagePrinter printer(log);
  const WalkResult walk = walkLog(log, printer, log);
  std::cout.flush();
  damaged += printer.damaged();
  if (walk.read_error) {
    rimo_cli::report(rimo_cli::located(log, walk.last_line, "cannot be read further"));
    return rimo_cli::kUsage;
  }
  if (walk.scans == 0) {
    std::cout << rimo_cli::located(log, 0, "holds no scans") << std::endl;
    return rimo_cli::kProblem;
  }
  return printer.damaged() > 0 ? rimo_cli::kProblem : rimo_cli::kSuccess;
}

}  // namespace

int runCheck(const CheckOptions& options) {
  int status = rimo_cli::kSuccess;
  long damaged = 0;
  long not_intact = 0;  // damaged, or without scans
  long unreadable = 0;
  for (const std::string& log : options.logs) {
    const long damaged_before = damaged;
    const int one = checkOne(log, damaged);
    // A log read in part may have shown damage before it could be read no further.
    if (one == rimo_cli::kProblem || damaged > damaged_before) ++not_intact;
    if (one == rimo_cli::kUsage) ++unreadable;
    status = std::max(status, one);  // unreadable (2) outranks damaged (1)
  }
  // A dataset gets a summary; one log has said it all.
  const std::string of = " of " + std::to_string(options.logs.size());
  std::vector<std::string> parts;
  if (not_intact > 0) {
    parts.push_back(std::to_string(not_intact) + of + " logs not intact (" +
                    std::to_string(damaged) +
                    (damaged == 1 ? " damaged block)" : " damaged blocks)"));
  }
  if (unreadable > 0) parts.push_back(std::to_string(unreadable) + of + " logs could not be read");
  if (!parts.empty() && options.logs.size() > 1) {
    rimo_cli::report(parts.size() == 1 ? parts[0] : parts[0] + "; " + parts[1]);
  }
  return status;
}

}  // namespace rimo_log
