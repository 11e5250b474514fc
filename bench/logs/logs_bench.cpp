// rimo-bench-logs [--logs N] [--scans N] [--rounds N] [--render N]
//
// Writes N logs (16 by default) of the decode benchmark's GD scans (10000 each), then times,
// each row once per round and the rounds interleaved, the median of the rounds (5 by
// default):
//   check -j J     rimo-log check of every log, J at once (J = 1, 2, 4, 8 and the
//                  processors available);
//   info -j J      the same for rimo-log info;
//   render -j J    rimo-log render --scans of the first N scans of one log (60 by default),
//                  J pictures at once.
// Each row gives its speed-up against the row of -j 1 and that as a share of J, the
// processors it was given (the aim: 0.7 or more up to 8).

#include <sys/stat.h>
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

struct Options {
  int logs = 16;
  int scans = 10000;
  int rounds = 5;
  int render = 60;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    int* value = arg == "--logs"     ? &options.logs
                 : arg == "--scans"  ? &options.scans
                 : arg == "--rounds" ? &options.rounds
                 : arg == "--render" ? &options.render
                                     : nullptr;
    if (value == nullptr || !has_value) return false;
    *value = std::atoi(argv[++i]);
  }
  return options.logs > 0 && options.scans > 0 && options.rounds > 0 && options.render >= 0;
}

struct Row {
  std::string name;
  int jobs = 1;
  std::vector<std::string> args;
  std::vector<double> seconds;
  bool failed = false;
};

// One row per number of jobs for a command whose words come before -j.
void addRows(std::vector<Row>& rows, const std::string& name, const std::vector<int>& jobs,
             const std::vector<std::string>& before, const std::vector<std::string>& after) {
  for (int j : jobs) {
    Row row;
    row.name = name + " -j " + std::to_string(j);
    row.jobs = j;
    row.args = before;
    row.args.insert(row.args.end(), {"-j", std::to_string(j)});
    row.args.insert(row.args.end(), after.begin(), after.end());
    rows.push_back(row);
  }
}

// The speed-up of each row against the serial one: the median of each round's own pair (the
// rounds ran side by side), and that of the fastest rounds, the nearest to an idle machine.
void print(const std::vector<Row>& rows) {
  std::printf("  %-16s %8s %9s %12s %18s\n", "", "s", "speed-up", "per process", "fastest rounds");
  const Row* serial = nullptr;
  for (const Row& row : rows) {
    if (row.failed) {
      std::printf("  %-16s (failed)\n", row.name.c_str());
      continue;
    }
    if (row.jobs == 1) serial = &row;
    if (serial == nullptr) continue;
    std::vector<double> speedups;
    for (std::size_t i = 0; i < row.seconds.size(); ++i) {
      speedups.push_back(serial->seconds[i] / row.seconds[i]);
    }
    const double speedup = rimo_bench::median(speedups);
    const double fastest = *std::min_element(row.seconds.begin(), row.seconds.end());
    const double best = *std::min_element(serial->seconds.begin(), serial->seconds.end()) / fastest;
    std::printf("  %-16s %8.3f %8.2fx %12.2f %8.2fx (%.2f)  (%.3f to %.3f s)\n", row.name.c_str(),
                rimo_bench::median(row.seconds), speedup, speedup / row.jobs, best, best / row.jobs,
                fastest, *std::max_element(row.seconds.begin(), row.seconds.end()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--logs N] [--scans N] [--rounds N] [--render N]\n", argv[0]);
    return 2;
  }
  const std::string folder = rimo_bench::temporaryFile("rimo-bench-logs");
  if (folder.empty()) return 1;
  std::remove(folder.c_str());
  const std::string dir = folder + ".d";
  if (::mkdir(dir.c_str(), 0700) != 0) {
    std::perror(dir.c_str());
    return 1;
  }
  std::vector<std::string> logs;
  for (int i = 0; i < options.logs; ++i) {
    logs.push_back(dir + "/log-" + std::to_string(i) + ".log");
    if (!writeBenchLog(logs.back(), options.scans, {})) {
      std::fprintf(stderr, "cannot write %s\n", logs.back().c_str());
      return 1;
    }
  }
  const int cores = lumo::availableProcessors();
  std::vector<int> jobs = {1};
  for (int j : {2, 4, 8, cores}) {
    if (j <= cores && j > jobs.back()) jobs.push_back(j);
  }
  std::printf("%d logs of %d GD scans (%.1f MB each), %d processors; median of %d rounds\n",
              options.logs, options.scans,
              static_cast<double>(rimo_bench::fileBytes(logs.front())) / 1e6, cores,
              options.rounds);

  std::vector<std::vector<Row>> tables(3);
  addRows(tables[0], "check", jobs, {"check"}, logs);
  addRows(tables[1], "info", jobs, {"info"}, logs);
  const std::string frames = dir + "/frame-%04d.png";
  if (options.render > 0) {
    addRows(tables[2], "render", jobs, {"render", logs.front()},
            {"--scans", "0:" + std::to_string(options.render - 1), "-o", frames, "--force"});
  }
  for (int round = 0; round < options.rounds; ++round) {
    for (auto& table : tables) {
      for (Row& row : table) {
        bool ran = false;
        row.seconds.push_back(
            rimo_bench::secondsOf([&] { ran = rimo_bench::runQuietly(RIMO_LOG_TOOL, row.args); }));
        // check and info tell 1 for nothing here: the logs are intact.
        row.failed = row.failed || !ran;
      }
    }
  }
  for (const auto& table : tables) {
    if (!table.empty()) print(table);
  }

  for (const std::string& log : logs) std::remove(log.c_str());
  for (int i = 0; i < options.render; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame-%04d.png", i);
    std::remove((dir + name).c_str());
  }
  ::rmdir(dir.c_str());
  return 0;
}
