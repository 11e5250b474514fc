// rimo-bench-python [--scans N] [--rounds N]
//
// Writes the decode benchmark's log of N GD scans (default 20000) to a temporary file, then
// measures in interleaved rounds (5 by default) the C++ LogDecoder over it (the decode
// benchmark's feeder row), lumo.read_log (in parts on the processors this process may run
// on, and on one thread) and iterating lumo.open_log (each in a Python process of its own,
// timed inside it, so the interpreter's start is not counted), and prints the median scans
// per second of each, with the lowest and highest of the rounds, and the ratios against the
// C++ row (the aims: read_log 0.8, open_log 0.5), with the memory each Python run added to
// its peak.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <lumo/system/processors.h>
#include "bench_log.h"
#include "bench_measure.h"

namespace {

struct Run {
  double seconds = 0;
  long scans = 0;
  long peak_growth_kib = 0;
  long held_kib = 0;
};

// Runs the script's measurement in a Python process of its own; false when it failed.
bool runPython(const char* what, const std::string& log, Run& run) {
  const std::string command = std::string("PYTHONPATH='") + RIMO_PYTHON_PATH + "' '" + RIMO_PYTHON +
                              "' '" + RIMO_BENCH_SCRIPT + "' " + what + " '" + log + "'";
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return false;
  const int got = std::fscanf(out, "%lf %ld %ld %ld", &run.seconds, &run.scans,
                              &run.peak_growth_kib, &run.held_kib);
  return ::pclose(out) == 0 && got == 4;
}

// A Python row: what python_bench.py measures, and the aim against the C++ row.
struct Row {
  const char* name;
  const char* what;
  double aim;
  std::vector<double> rates;   // scans/s, a round each
  std::vector<double> ratios;  // against the C++ row of the same round
  Run run;                     // the last round's
};

}  // namespace

int main(int argc, char** argv) {
  int scans = 20000;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--scans") scans = std::atoi(argv[i + 1]);
    if (arg == "--rounds") rounds = std::atoi(argv[i + 1]);
  }
  if (scans <= 0 || rounds <= 0 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: rimo-bench-python [--scans N] [--rounds N]\n");
    return 2;
  }
  const std::string log = rimo_bench::temporaryFile("rimo-bench-python");
  if (log.empty() || !writeBenchLog(log, scans, {})) return 1;
  const double megabytes = static_cast<double>(rimo_bench::fileBytes(log)) / 1e6;
  std::vector<double> cpp;
  std::vector<Row> rows{{"lumo.read_log", "read_log", 0.8, {}, {}, {}},
                        {"  on one thread", "read_log_1", 0.8, {}, {}, {}},
                        {"iterating lumo.open_log", "open_log", 0.5, {}, {}, {}}};
  for (int round = 0; round < rounds; ++round) {
    const rimo_bench::Pass pass = rimo_bench::feederPath(log);
    bool failed = pass.bad > 0;
    const double base = static_cast<double>(pass.scans) / pass.seconds;
    cpp.push_back(base);
    for (Row& row : rows) {
      failed = failed || !runPython(row.what, log, row.run) || row.run.scans != pass.scans;
      if (failed) break;
      row.rates.push_back(static_cast<double>(row.run.scans) / row.run.seconds);
      row.ratios.push_back(row.rates.back() / base);
    }
    if (failed) {
      std::fprintf(stderr, "rimo-bench-python: a run failed or decoded other scans\n");
      ::unlink(log.c_str());
      return 1;
    }
  }
  ::unlink(log.c_str());
  std::printf(
      "log: %d GD scans of %zu entries (synthetic ranges), %.1f MB; %d processors;\n"
      "median of %d rounds; \"of C++\": each round's ratio, median (lowest-highest)\n",
      scans, rimo_bench::kScanEntries, megabytes, lumo::availableProcessors(), rounds);
  std::printf("  %-24s %10s %19s %6s\n", "", "scans/s", "of C++", "aim");
  std::printf("  %-24s %10.0f %19s\n", "C++ LogDecoder", rimo_bench::median(cpp), "1.00");
  for (const Row& row : rows) {
    const rimo_bench::Spread spread = rimo_bench::spreadOf(row.ratios);
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f (%.2f-%.2f)", spread.median, spread.low, spread.high);
    std::printf("  %-24s %10.0f %19s %6.2f\n", row.name, rimo_bench::median(row.rates), ratio,
                row.aim);
  }
  std::printf(
      "memory: read_log held %ld KiB of arrays and grew the peak by %ld KiB (on one thread "
      "%ld KiB); open_log grew it by %ld KiB\n",
      rows[0].run.held_kib, rows[0].run.peak_growth_kib, rows[1].run.peak_growth_kib,
      rows[2].run.peak_growth_kib);
  return 0;
}
