// rimo-bench-python [--scans N] [--rounds N]
//
// Writes the decode benchmark's log of N GD scans (default 20000) to a temporary file, then
// measures in interleaved rounds (5 by default) the C++ LogDecoder over it (the decode
// benchmark's feeder row), lumo.read_log and iterating lumo.open_log (each in a Python
// process of its own, timed inside it, so the interpreter's start is not counted), and
// prints the median scans per second of each and the two ratios against the C++ row (the
// aims: read_log 0.8, open_log 0.5), with the memory each Python run added to its peak.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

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
  std::vector<double> cpp, read_log, open_log;
  Run read_run, open_run;
  for (int round = 0; round < rounds; ++round) {
    const rimo_bench::Pass pass = rimo_bench::feederPath(log);
    if (pass.bad > 0 || !runPython("read_log", log, read_run) ||
        !runPython("open_log", log, open_run) || read_run.scans != pass.scans ||
        open_run.scans != pass.scans) {
      std::fprintf(stderr, "rimo-bench-python: a run failed or decoded other scans\n");
      ::unlink(log.c_str());
      return 1;
    }
    cpp.push_back(static_cast<double>(pass.scans) / pass.seconds);
    read_log.push_back(static_cast<double>(read_run.scans) / read_run.seconds);
    open_log.push_back(static_cast<double>(open_run.scans) / open_run.seconds);
  }
  ::unlink(log.c_str());
  const double base = median(cpp);
  std::printf("log: %d GD scans of %zu entries (synthetic ranges), %.1f MB; median of %d rounds\n",
              scans, rimo_bench::kScanEntries, megabytes, rounds);
  std::printf("  %-22s %10s %8s %8s\n", "", "scans/s", "of C++", "aim");
  std::printf("  %-22s %10.0f %8.2f\n", "C++ LogDecoder", base, 1.0);
  std::printf("  %-22s %10.0f %8.2f %8.2f\n", "lumo.read_log", median(read_log),
              median(read_log) / base, 0.8);
  std::printf("  %-22s %10.0f %8.2f %8.2f\n", "iterating lumo.open_log", median(open_log),
              median(open_log) / base, 0.5);
  std::printf(
      "memory: read_log held %ld KiB of arrays and grew the peak by %ld KiB; "
      "open_log grew it by %ld KiB\n",
      read_run.held_kib, read_run.peak_growth_kib, open_run.peak_growth_kib);
  return 0;
}
