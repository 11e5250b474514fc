// rimo-log check: whether logs are intact, one line per damaged block in the style of a
// compiler's diagnostics (FILE:LINE: what) on standard output, for datasets and CI.

#include <algorithm>
#include <iostream>
#include <vector>

#include "cli/program.h"
#include "commands.h"
#include "log_jobs.h"
#include "log_walk.h"

namespace rimo_log {

namespace {

class DamagePrinter : public LogListener {
 public:
  DamagePrinter(const std::string& file, std::ostream& out) : file_(file), out_(out) {}

  void damage(const LogFeeder::Damage& damage) override {
    out_ << rimo_cli::located(file_, damage.line, damage.what) << "\n";
    ++damaged_;
  }

  long damaged() const { return damaged_; }

 private:
  const std::string& file_;
  std::ostream& out_;
  long damaged_ = 0;
};

struct Checked {
  int status = rimo_cli::kSuccess;  // 0 intact, 1 damaged or without scans, 2 unreadable
  long damaged = 0;
};

// One log, its report into output.
Checked checkOne(const std::string& log, LogOutput& output) {
  const rimo_status::Status readable = checkLog(log);
  if (!readable.ok()) {
    reportTo(output.err, readable.text());
    return {readable.code(), 0};
  }
  DamagePrinter printer(log, output.out);
  const WalkResult walk = walkLog(log, printer, log);
  const long damaged = printer.damaged();
  const rimo_status::Status ending = walkEnding(log, walk);
  if (ending.code() == rimo_status::Status::kUsage) {
    reportTo(output.err, ending.text());
    return {ending.code(), damaged};
  }
  // A log without scans is a finding of the check, reported with the damage it found.
  if (!ending.ok()) {
    output.out << ending.text() << "\n";
    return {ending.code(), damaged};
  }
  return {damaged > 0 ? rimo_cli::kProblem : rimo_cli::kSuccess, damaged};
}

}  // namespace

int runCheck(const CheckOptions& options) {
  std::vector<long> damaged_in(options.logs.size(), 0);
  const std::vector<int> statuses =
      runInOrder(options.logs.size(), options.jobs, [&](std::size_t i, LogOutput& output) {
        const Checked checked = checkOne(options.logs[i], output);
        damaged_in[i] = checked.damaged;
        return checked.status;
      });
  int status = rimo_cli::kSuccess;
  long damaged = 0;
  long not_intact = 0;  // damaged, or without scans
  long unreadable = 0;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    const int one = statuses[i];
    damaged += damaged_in[i];
    // A log read in part may have shown damage before it could be read no further.
    if (one == rimo_cli::kProblem || damaged_in[i] > 0) ++not_intact;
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
