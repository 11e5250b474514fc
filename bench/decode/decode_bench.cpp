// rimo-bench-decode [--scans N] [--carmen FILE.gz] [--passes N] [LOG]
//
// Writes a log of N GD scans (default 20000) to LOG, a file that must not exist yet and is
// kept (default: a temporary file, removed afterwards), then measures, best of several passes:
//   wc -l          the time `wc -l` takes to read the file, the floor for reading it at all;
//   reader         RimoLogReader::readBlock alone;
//   player path    readBlock, each line and a CR into a CustomConnection, and
//                  receiveCaptureData, which reads them back with readline;
//   decoder        the same without the file: blocks held in memory, pushed and decoded.
// The log is streamed: memory stays flat however many scans it holds.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/log_feeder.h"
#include "app/rimo_log_reader.h"
#include "bench_log.h"
#include "bench_measure.h"
#include "connection/custom_connection.h"
#include "protocol/rimo_handler.h"

namespace {

using bench::best;
using bench::isScan;
using bench::kScanEntries;
using bench::Pass;
using bench::report;
using bench::secondsOf;

struct Options {
  int scans = 20000;
  int passes = 3;
  std::string carmen;
  std::string log;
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

Pass feederPath(const std::string& path) {
  Pass pass;
  pass.seconds = secondsOf([&] {
    LogDecoder log(path);
    std::vector<long> data;
    while (log.next(data)) {
      ++pass.scans;
      if (log.scan().reception.result != lumo::GxReply || data.size() != kScanEntries) ++pass.bad;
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
    } else if (!arg.empty() && arg[0] != '-' && options.log.empty()) {
      options.log = arg;
    } else {
      return false;
    }
  }
  return options.scans > 0 && options.passes > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--scans N] [--passes N] [--carmen FILE.gz] [LOG]\n", argv[0]);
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
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/rimo-bench-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      std::perror("mkstemp");
      return 1;
    }
    close(fd);
    options.log = pattern;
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
  const long bytes = bench::fileBytes(options.log);
  const double megabytes = bytes / 1e6;
  std::printf("log %s: %d GD scans of %zu entries (%s ranges), %.1f MB\n", options.log.c_str(),
              options.scans, kScanEntries, ranges.empty() ? "synthetic" : "CARMEN", megabytes);
  std::printf("best of %d passes:\n", options.passes);

  const double wc = bench::wcSeconds(options.log);
  if (wc > 0) {
    std::printf("  %-12s %8.3f s  %9.1f MB/s\n", "wc -l", wc, megabytes / wc);
  } else {
    std::printf("  %-12s (could not run)\n", "wc -l");
  }
  const Pass reader = best(options.passes, [&] { return readerOnly(options.log); });
  report("reader", reader, megabytes);
  const Pass player = best(options.passes, [&] { return bench::playerPath(options.log); });
  report("player path", player, megabytes);
  const auto wires = firstScanWires(options.log, 1000);
  const Pass decoder = best(options.passes, [&] { return decoderOnly(wires, options.scans); });
  report("decoder", decoder, megabytes);
  const Pass feeder = best(options.passes, [&] { return feederPath(options.log); });
  report("feeder", feeder, megabytes);
  if (wc > 0) std::printf("player path takes %.1f times as long as wc -l\n", player.seconds / wc);

  if (temporary) std::remove(options.log.c_str());
  return player.bad == 0 && decoder.bad == 0 && feeder.bad == 0 && player.scans == options.scans &&
                 feeder.scans == options.scans
             ? 0
             : 1;
}
