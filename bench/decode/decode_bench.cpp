// rimo-bench-decode [--scans N] [--rounds N] [--only ROW]... [--carmen FILE.gz] [LOG]
//
// Writes a log of N GD scans (default 20000) to LOG, a file that must not exist yet and is
// kept (default: a temporary file, removed afterwards), then measures, each row once per
// round and the rounds interleaved, the median of the rounds (7 by default):
//   wc -l          the time `wc -l` takes to read the file (fastest of three runs), the
//                  floor for reading it at all;
//   limit          the tight reference decoder: 4 MiB reads, memchr line splitting,
//                  checksum and decode into a vector in the library's loop shapes,
//                  nothing between file and values;
//   reader         RimoLogReader::readBlock alone;
//   player path    readBlock, each line and a CR into a CustomConnection, and
//                  receiveCaptureData, which reads them back with readline;
//   decoder        the same without the file: blocks held in memory, pushed and decoded;
//   feeder         LogDecoder, the whole dispatch of the player and the log tools;
//   engine step    what the player's engine runs for every scan it shows, without
//                  painting: the feeder's readAhead, prepareCapture, the controller's
//                  capture and finishCapture;
//   engine+points  the same and the view's conversion of each scan to points.
// Each row gives MB/s, scans/s and its speed as a share of the limit's, with the spread of
// the rounds; --only ROW (repeatable) runs that row and the limit alone, for a profiler.
// The log is streamed: memory stays flat however many scans it holds.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/log/log_decoder.h>
#include <lumo/log/rimo_log_reader.h>
#include <lumo/protocol/rimo_handler.h>
#include "bench_decoders.h"
#include "bench_log.h"
#include "bench_measure.h"

namespace {

using rimo_bench::feederPath;
using rimo_bench::isScan;
using rimo_bench::kScanEntries;
using rimo_bench::median;
using rimo_bench::Pass;
using rimo_bench::secondsOf;
using rimo_bench::Spread;
using rimo_bench::spreadOf;

struct Options {
  int scans = 20000;
  int rounds = 7;
  std::string carmen;
  std::string log;
  std::vector<std::string> only;  // rows to run besides the limit; all when empty
};

Pass readerOnly(const std::string& path) {
  Pass pass;
  pass.seconds = secondsOf([&] {
    RimoLogReader reader(path);
    std::vector<std::string> block;
    while (!reader.failed()) {
      if (reader.readBlock(block) && isScan(block)) ++pass.scans;
    }
  });
  return pass;
}

Pass decoderOnly(const std::vector<std::string>& wires, long scans) {
  Pass pass;
  lumo::CustomConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  std::vector<long> data;
  pass.seconds = secondsOf([&] {
    for (long i = 0; i < scans; ++i) {
      connection.addReceiveData(wires[i % wires.size()]);
      if (handler.receiveCaptureData(data, nullptr, nullptr) != lumo::GxReply ||
          data.size() != kScanEntries) {
        ++pass.bad;
      }
    }
  });
  pass.scans = scans;
  return pass;
}

// The scan blocks of the log's start, each as the bytes the player pushes.
std::vector<std::string> firstScanWires(const std::string& path, std::size_t count) {
  std::vector<std::string> wires;
  RimoLogReader reader(path);
  std::vector<std::string> block;
  while (wires.size() < count && !reader.failed()) {
    if (!reader.readBlock(block) || !isScan(block)) continue;
    std::string bytes;
    for (const auto& text : block) bytes += text + '\r';
    wires.push_back(bytes);
  }
  return wires;
}

// A row of the report: one measurement, run once in every round.
struct Row {
  Row(const char* row_name, std::function<Pass()> measure, bool scans_counted = true)
      : name(row_name), run(std::move(measure)), counts_scans(scans_counted) {}

  const char* name;
  std::function<Pass()> run;
  bool counts_scans;  // false for wc -l, which decodes nothing
  std::vector<Pass> rounds;
};

Pass timed(const std::function<DecodeCount()>& decode) {
  Pass pass;
  DecodeCount count;
  pass.seconds = secondsOf([&] { count = decode(); });
  pass.scans = count.scans;
  pass.bad = count.bad;
  return pass;
}

Pass wcPass(const std::string& path) {
  Pass pass;
  pass.seconds = rimo_bench::wcSeconds(path);
  if (pass.seconds <= 0) pass.bad = 1;
  return pass;
}

// Every row once per round, always in the same order, so that a machine that gets busier
// or quieter during the run weighs on all rows alike.
void runRounds(std::vector<Row>& rows, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    for (Row& row : rows) row.rounds.push_back(row.run());
  }
}

bool failed(const Row& row) {
  return std::any_of(row.rounds.begin(), row.rounds.end(),
                     [](const Pass& pass) { return pass.bad > 0; });
}

// The row's speed as a share of the reference's, round by round: each round's pair ran
// side by side.
Spread speedAgainst(const Row& row, const Row& reference) {
  std::vector<double> shares;
  for (std::size_t i = 0; i < row.rounds.size(); ++i) {
    shares.push_back(reference.rounds[i].seconds / row.rounds[i].seconds);
  }
  return spreadOf(shares);
}

void printRow(const Row& row, const Row& limit, double megabytes) {
  if (!row.counts_scans && failed(row)) {
    std::printf("  %-14s (could not run)\n", row.name);
    return;
  }
  std::vector<double> seconds;
  for (const Pass& pass : row.rounds) seconds.push_back(pass.seconds);
  const Spread time = spreadOf(seconds);
  const Spread share = speedAgainst(row, limit);
  const long scans = row.rounds.front().scans;
  char scans_per_second[32] = "-";
  if (row.counts_scans) {
    std::snprintf(scans_per_second, sizeof scans_per_second, "%.0f",
                  static_cast<double>(scans) / time.median);
  }
  // The spread of the time: the fastest and the slowest round against the median.
  std::printf("  %-14s %7.3f %9.1f %10s %7.2f (%.2f-%.2f)  %+4.0f%% %+4.0f%%%s\n", row.name,
              time.median, megabytes / time.median, scans_per_second, share.median, share.low,
              share.high, 100 * (time.low / time.median - 1), 100 * (time.high / time.median - 1),
              row.counts_scans && failed(row) ? "  DECODE ERRORS" : "");
  if (row.counts_scans && failed(row)) {
    for (const Pass& pass : row.rounds) {
      if (pass.bad > 0) {
        std::printf("  %-14s %ld of %ld scans did not decode\n", "", pass.bad, pass.scans);
        break;
      }
    }
  }
}

// Null when the row was not run.
const Row* rowNamed(const std::vector<Row>& rows, const std::string& name) {
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const Row& candidate) { return candidate.name == name; });
  return row == rows.end() ? nullptr : &*row;
}

// Keeps the limit and the rows named in only (all of them when it is empty).
void keepOnly(std::vector<Row>& rows, const std::vector<std::string>& only) {
  if (only.empty()) return;
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const Row& row) {
                              return std::string(row.name) != "limit" &&
                                     std::find(only.begin(), only.end(), row.name) == only.end();
                            }),
             rows.end());
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--scans" && has_value) {
      options.scans = std::atoi(argv[++i]);
    } else if ((arg == "--rounds" || arg == "--passes") && has_value) {
      options.rounds = std::atoi(argv[++i]);
    } else if (arg == "--only" && has_value) {
      options.only.push_back(argv[++i]);
    } else if (arg == "--carmen" && has_value) {
      options.carmen = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && options.log.empty()) {
      options.log = arg;
    } else {
      return false;
    }
  }
  return options.scans > 0 && options.rounds > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--scans N] [--rounds N] [--only ROW]... [--carmen FILE.gz] [LOG]\n",
                 argv[0]);
    return 2;
  }
  const bool temporary = options.log.empty();
  struct stat existing;
  if (!temporary && stat(options.log.c_str(), &existing) == 0) {
    // LOG is where the generated log is written and kept, never a log to measure: a
    // recording named by mistake must not be overwritten.
    std::fprintf(stderr, "%s exists: name a new file for the generated log\n", options.log.c_str());
    return 2;
  }
  if (temporary) {
    options.log = rimo_bench::temporaryFile("rimo-bench");
    if (options.log.empty()) return 1;
  }

  std::vector<std::vector<long>> ranges;
  if (!options.carmen.empty()) {
    ranges = carmenScans(options.carmen);
    if (ranges.empty())
      std::fprintf(stderr, "no scans in %s; using synthetic ranges\n", options.carmen.c_str());
  }
  if (!writeBenchLog(options.log, options.scans, ranges)) {
    std::fprintf(stderr, "cannot write %s\n", options.log.c_str());
    return 1;
  }
  const long bytes = rimo_bench::fileBytes(options.log);
  const double megabytes = static_cast<double>(bytes) / 1e6;
  std::printf("log %s: %d GD scans of %zu entries (%s ranges), %.1f MB\n", options.log.c_str(),
              options.scans, kScanEntries, ranges.empty() ? "synthetic" : "CARMEN", megabytes);

  const std::string& log = options.log;
  const auto wires = firstScanWires(log, 1000);
  std::vector<Row> rows = {
      {"wc -l", [&] { return wcPass(log); }, false},
      {"limit", [&] { return timed([&] { return decodeTightly(log); }); }},
      {"reader", [&] { return readerOnly(log); }},
      {"player path", [&] { return rimo_bench::playerPath(log); }},
      {"decoder", [&] { return decoderOnly(wires, options.scans); }},
      {"feeder", [&] { return feederPath(log); }},
      {"engine step", [&] { return timed([&] { return runEngineSteps(log, false); }); }},
      {"engine+points", [&] { return timed([&] { return runEngineSteps(log, true); }); }},
  };
  keepOnly(rows, options.only);
  runRounds(rows, options.rounds);

  std::printf(
      "median of %d interleaved rounds; \"of limit\": the speed as a share of the limit's,\n"
      "median (lowest-highest) of the rounds; \"time spread\": the fastest and the slowest\n"
      "round against the median\n",
      options.rounds);
  std::printf("  %-14s %7s %9s %10s %18s  %s\n", "", "s", "MB/s", "scans/s", "of limit",
              "time spread");
  const Row& limit = *rowNamed(rows, "limit");
  for (const Row& row : rows) printRow(row, limit, megabytes);
  if (const Row* engine = rowNamed(rows, "engine step")) {
    const Spread share = speedAgainst(*engine, limit);
    std::printf("engine step runs at %.2f of the limit (rounds %.2f to %.2f)\n", share.median,
                share.low, share.high);
  }
  const Row* wc = rowNamed(rows, "wc -l");
  const Row* player = rowNamed(rows, "player path");
  if (wc != nullptr && player != nullptr && !failed(*wc)) {
    std::printf("player path takes %.1f times as long as wc -l\n",
                speedAgainst(*wc, *player).median);
  }

  if (temporary) std::remove(options.log.c_str());
  const bool all_decoded = std::all_of(rows.begin(), rows.end(), [&](const Row& row) {
    return !row.counts_scans || (!failed(row) && row.rounds.front().scans == options.scans);
  });
  return all_decoded ? 0 : 1;
}
