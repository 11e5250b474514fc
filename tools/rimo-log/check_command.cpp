// rimo-log check: whether logs are intact, one line per damaged block in the style of a
// compiler's diagnostics (FILE:LINE: what) on standard output, for datasets and CI.

#include <algorithm>
#include <iostream>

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
  int failing = 0;
  for (const std::string& log : options.logs) {
    const int one = checkOne(log, damaged);
    if (one != rimo_cli::kSuccess) ++failing;
    status = std::max(status, one);  // unreadable (2) outranks damaged (1)
  }
  // A dataset gets a summary; one log has said it all.
  if (failing > 0 && options.logs.size() > 1) {
    rimo_cli::report(std::to_string(failing) + " of " + std::to_string(options.logs.size()) +
                     " logs not intact (" + std::to_string(damaged) +
                     (damaged == 1 ? " damaged block)" : " damaged blocks)"));
  }
  return status;
}

}  // namespace rimo_log
