// rimo-bench-export [--scans N] [--passes N] [--carmen FILE.gz]
//
// Writes the decode benchmark's log of N GD scans (default 20000) to a temporary file, then
// measures, best of several passes:
//   wc -l          the floor for reading the file at all;
//   player path    the decode benchmark's: readBlock, the lines into a CustomConnection,
//                  receiveCaptureData;
//   check          rimo-log check: the whole program, decoding through the shared feeder
//                  without writing anything;
//   export ...     rimo-log export in each format into a new file beside the log (the
//                  program's whole run: start, decoding, text, writing, renaming into place).
// and how fast the CSV export runs next to the player path (the aim: at least half as fast).

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_log.h"
#include "bench_measure.h"

namespace {

struct Options {
  int scans = 20000;
  int passes = 3;
  std::string carmen;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--scans" && has_value) {
      options.scans = std::atoi(argv[++i]);
    } else if (arg == "--passes" && has_value) {
      options.passes = std::atoi(argv[++i]);
    } else if (arg == "--carmen" && has_value) {
      options.carmen = argv[++i];
    } else {
      return false;
    }
  }
  return options.scans > 0 && options.passes > 0;
}

// One run of rimo-log; out, when named, is removed first (untimed): each export writes a new
// file, as most do.
rimo_bench::Pass toolPass(const std::vector<std::string>& args, long scans,
                          const std::string& out = "") {
  if (!out.empty()) std::remove(out.c_str());
  rimo_bench::Pass pass;
  bool ran = false;
  pass.seconds = rimo_bench::secondsOf([&] { ran = rimo_bench::runQuietly(RIMO_LOG_TOOL, args); });
  pass.scans = scans;
  pass.bad = ran ? 0 : scans;
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--scans N] [--passes N] [--carmen FILE.gz]\n", argv[0]);
    return 2;
  }
  const std::string log = rimo_bench::temporaryFile("rimo-bench-export");
  if (log.empty()) return 1;
  const std::string out = log + ".out";

  std::vector<std::vector<long>> ranges;
  if (!options.carmen.empty()) ranges = carmenScans(options.carmen);
  if (!writeBenchLog(log, options.scans, ranges)) {
    std::fprintf(stderr, "cannot write %s\n", log.c_str());
    return 1;
  }
  const double megabytes = static_cast<double>(rimo_bench::fileBytes(log)) / 1e6;
  std::printf("log %s: %d GD scans (%s ranges), %.1f MB\n", log.c_str(), options.scans,
              ranges.empty() ? "synthetic" : "CARMEN", megabytes);
  std::printf("best of %d passes:\n", options.passes);

  const double wc = rimo_bench::wcSeconds(log);
  if (wc > 0) std::printf("  %-16s %8.3f s  %9.1f MB/s\n", "wc -l", wc, megabytes / wc);
  const rimo_bench::Pass player =
      rimo_bench::best(options.passes, [&] { return rimo_bench::playerPath(log); });
  rimo_bench::report("player path", player, megabytes);
  const long scans = options.scans;
  rimo_bench::report("check",
                     rimo_bench::best(options.passes,
                                      [&] {
                                        return toolPass({"check", log}, scans);
                                      }),
                     megabytes);

  const struct {
    const char* name;
    std::vector<std::string> options;
  } exports[] = {
      {"export csv", {"--format", "csv"}},
      {"export csv xy", {"--format", "csv", "--cartesian"}},
      {"export ndjson", {"--format", "ndjson"}},
      {"export pcd", {"--format", "pcd"}},
      {"export ply", {"--format", "ply"}},
  };
  rimo_bench::Pass csv;
  bool failed = player.bad > 0;
  for (const auto& e : exports) {
    std::vector<std::string> args = {"export", log, "-o", out};
    args.insert(args.end(), e.options.begin(), e.options.end());
    const rimo_bench::Pass pass =
        rimo_bench::best(options.passes, [&] { return toolPass(args, scans, out); });
    rimo_bench::report(e.name, pass, megabytes);
    if (e.name == std::string("export csv")) csv = pass;
    failed = failed || pass.bad > 0;
  }
  std::printf("export csv runs at %.0f %% of the player path's speed (the aim: 50 %% or more)\n",
              100.0 * player.seconds / csv.seconds);
  if (wc > 0) std::printf("export csv takes %.1f times as long as wc -l\n", csv.seconds / wc);

  std::remove(out.c_str());
  std::remove(log.c_str());
  return failed ? 1 : 0;
}
