// rimo-bench-export [--scans N] [--passes N] [--carmen FILE.gz] [--tool RIMO_LOG]
//
// Writes the decode benchmark's log of N GD scans (default 20000) to a temporary file, then
// measures, each row once per round and the rounds interleaved (5 by default), the median:
//   wc -l          the floor for reading the file at all;
//   player path    the decode benchmark's: readBlock, the lines into a CustomConnection,
//                  receiveCaptureData: the decoding half of an export;
//   check          rimo-log check: the whole program, decoding through the shared feeder
//                  without writing anything;
//   export ...     rimo-log export in each format into a new file beside the log (the
//                  program's whole run: start, decoding, text, writing, renaming into place),
//                  next to its writing half: as many bytes written to a new file beside it.
// Each export's speed is given as a share of its slower half's (the aim: 0.8 or more).
// --tool runs another build's rimo-log (main's, say) in place of this build's.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench_log.h"
#include "bench_measure.h"

namespace {

struct Options {
  int scans = 20000;
  int passes = 5;
  std::string carmen;
  std::string tool = RIMO_LOG_TOOL;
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
    } else if (arg == "--tool" && has_value) {
      options.tool = argv[++i];
    } else {
      return false;
    }
  }
  return options.scans > 0 && options.passes > 0;
}

// One run of rimo-log; out, when named, is removed first (untimed): each export writes a new
// file, as most do.
rimo_bench::Pass toolPass(const std::string& tool, const std::vector<std::string>& args, long scans,
                          const std::string& out = "") {
  if (!out.empty()) std::remove(out.c_str());
  rimo_bench::Pass pass;
  bool ran = false;
  pass.seconds = rimo_bench::secondsOf([&] { ran = rimo_bench::runQuietly(tool, args); });
  pass.scans = scans;
  pass.bad = ran ? 0 : scans;
  return pass;
}

// Writes bytes to a new file at path in pieces of 1 MiB, as an export writes, and closes it;
// the seconds it took, negative when it could not be written. The file is removed, untimed.
double writeSeconds(const std::string& path, long bytes) {
  std::remove(path.c_str());
  const std::vector<char> piece(1 << 20, 'x');
  bool written = true;
  const double seconds = rimo_bench::secondsOf([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      written = false;
      return;
    }
    for (long left = bytes; left > 0 && written;) {
      const std::size_t n = static_cast<std::size_t>(std::min<long>(left, 1 << 20));
      written = ::write(fd, piece.data(), n) == static_cast<ssize_t>(n);
      left -= static_cast<long>(n);
    }
    written = ::close(fd) == 0 && written;
  });
  std::remove(path.c_str());
  return written ? seconds : -1;
}

// An export and the writing of as many bytes as it wrote, round by round.
struct ExportRow {
  ExportRow(const char* row_name, std::vector<std::string> row_options)
      : name(row_name), options(std::move(row_options)) {}

  const char* name;
  std::vector<std::string> options;
  std::vector<double> seconds;
  std::vector<double> write_seconds;
  long bytes = 0;
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--scans N] [--passes N] [--carmen FILE.gz] [--tool RIMO_LOG]\n",
                 argv[0]);
    return 2;
  }
  const std::string log = rimo_bench::temporaryFile("rimo-bench-export");
  if (log.empty()) return 1;
  const std::string out = log + ".out";
  const std::string plain_file = log + ".bytes";

  std::vector<std::vector<long>> ranges;
  if (!options.carmen.empty()) ranges = carmenScans(options.carmen);
  if (!writeBenchLog(log, options.scans, ranges)) {
    std::fprintf(stderr, "cannot write %s\n", log.c_str());
    return 1;
  }
  const double megabytes = static_cast<double>(rimo_bench::fileBytes(log)) / 1e6;
  std::printf("log %s: %d GD scans (%s ranges), %.1f MB\n", log.c_str(), options.scans,
              ranges.empty() ? "synthetic" : "CARMEN", megabytes);

  std::vector<ExportRow> exports = {
      {"csv", {"--format", "csv"}},
      {"csv xy", {"--format", "csv", "--cartesian"}},
      {"ndjson", {"--format", "ndjson"}},
      {"pcd", {"--format", "pcd"}},
      {"ply", {"--format", "ply"}},
      {"pcd binary", {"--format", "pcd", "--binary"}},
      {"ply binary m", {"--format", "ply", "--binary", "--units", "m"}},
  };
  const long scans = options.scans;
  std::vector<double> wc;
  std::vector<double> player;
  std::vector<double> check;
  bool failed = false;
  // Every row once per round, so that a machine that gets busier or quieter weighs on all
  // rows alike; the halves of an export (decoding, writing) are timed in its round.
  for (int round = 0; round < options.passes; ++round) {
    wc.push_back(rimo_bench::wcSeconds(log));
    const rimo_bench::Pass decoded = rimo_bench::playerPath(log);
    player.push_back(decoded.seconds);
    failed = failed || decoded.bad > 0;
    const rimo_bench::Pass checked = toolPass(options.tool, {"check", log}, scans);
    check.push_back(checked.seconds);
    failed = failed || checked.bad > 0;
    for (ExportRow& e : exports) {
      std::vector<std::string> args = {"export", log, "-o", out};
      args.insert(args.end(), e.options.begin(), e.options.end());
      const rimo_bench::Pass pass = toolPass(options.tool, args, scans, out);
      e.failed = e.failed || pass.bad > 0;
      e.seconds.push_back(pass.seconds);
      e.bytes = rimo_bench::fileBytes(out);
      e.write_seconds.push_back(writeSeconds(plain_file, e.bytes));
    }
  }

  std::printf("median of %d interleaved rounds (fastest to slowest round)\n", options.passes);
  const auto row = [megabytes](const char* name, const std::vector<double>& seconds) {
    const rimo_bench::Spread s = rimo_bench::spreadOf(seconds);
    std::printf("  %-22s %7.3f s  %8.1f MB/s   (%.3f to %.3f s)\n", name, s.median,
                megabytes / s.median, s.low, s.high);
  };
  row("wc -l", wc);
  row("player path (decoding)", player);
  row("check", check);
  std::printf(
      "an export and its halves: decoding (the player path) and writing as many bytes\n"
      "to a new file beside it; \"of the slower half\": the export's speed as a share\n"
      "of the slower half's, round by round (the aim: 0.8 or more)\n");
  std::printf("  %-14s %9s %8s %8s %9s %20s\n", "", "MB out", "export", "write", "decoding",
              "of the slower half");
  for (const ExportRow& e : exports) {
    if (e.failed) {
      std::printf("  %-14s (failed)\n", e.name);
      failed = true;
      continue;
    }
    std::vector<double> shares;
    for (std::size_t i = 0; i < e.seconds.size(); ++i) {
      shares.push_back(std::max(player[i], e.write_seconds[i]) / e.seconds[i]);
    }
    const rimo_bench::Spread share = rimo_bench::spreadOf(shares);
    std::printf("  %-14s %9.1f %7.3fs %7.3fs %8.3fs %8.2f (%.2f-%.2f)\n", e.name,
                static_cast<double>(e.bytes) / 1e6, rimo_bench::median(e.seconds),
                rimo_bench::median(e.write_seconds), rimo_bench::median(player), share.median,
                share.low, share.high);
  }

  std::remove(out.c_str());
  std::remove(log.c_str());
  return failed ? 1 : 0;
}
