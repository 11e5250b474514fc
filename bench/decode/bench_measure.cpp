/*
 * Times the decoding of a whole log along two paths and supplies what surrounds such a
 * measurement: child processes, temporary files, statistics and a printed row. Both paths open the
 * log and build their decoder inside the timed work, so that setup counts too. A scan is bad when
 * its result is not GxReply or it does not hold kScanEntries values.
 */
#include "bench_measure.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <lumo/connection/custom_connection.h>
#include <lumo/log/log_decoder.h>
#include <lumo/log/rimo_log_reader.h>
#include <lumo/protocol/rimo_handler.h>

namespace rimo_bench {

namespace {

void push(lumo::CustomConnection& connection, const std::vector<std::string>& block,
          std::string& line) {
  for (const auto& text : block) {
    // The reader has stripped the line ends, so each line gets a CR back. The caller owns the
    // buffer, which lets its capacity serve every block.
    line.assign(text);
    line += '\r';
    connection.addReceiveData(line);
  }
}

// Runs `wc -l < path > /dev/null`; the path goes to the file system as it is, never
// through a shell. False when wc could not run or failed.
bool runWc(const std::string& path) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int in = open(path.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    // _exit ends the child without flushing the stdio buffers it copied from the parent, which
    // would otherwise print twice.
    if (in < 0 || out < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    execlp("wc", "wc", "-l", static_cast<char*>(nullptr));
    // Reached only when exec failed; the nonzero status makes the parent return false.
    _exit(127);
  }
  int status = 0;
  // A child ended by a signal fails WIFEXITED and so counts as failed too.
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool runQuietly(const std::string& program, const std::vector<std::string>& args) {
  std::fflush(stdout);  // or the child would print what is buffered again
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int out = open("/dev/null", O_WRONLY);
    if (out < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    // execv wants pointers to writable characters, so the arguments are copied. The copies must
    // not change once argv points into them.
    std::vector<std::string> words = args;
    std::string name = program;
    std::vector<char*> argv = {&name[0]};
    for (auto& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    // execv does not search PATH, so program has to be a path to the file.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values) {
  // values is a copy, so sorting leaves the caller's order alone. For 4, 1, 3, 2 the middle pair
  // is 2 and 3, and the median 2.5.
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Spread spreadOf(const std::vector<double>& values) {
  return {median(values), *std::min_element(values.begin(), values.end()),
          *std::max_element(values.begin(), values.end())};
}

double secondsOf(const std::function<void()>& work) {
  // The steady clock does not jump when the system time is set during a run.
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Pass best(int passes, const std::function<Pass()>& run) {
  Pass fastest;
  for (int i = 0; i < passes; ++i) {
    const Pass pass = run();
    // The first pass is taken unconditionally, since the initial 0 seconds would beat every real
    // run.
    if (i == 0 || pass.seconds < fastest.seconds) fastest = pass;
  }
  return fastest;
}

bool isScan(const std::vector<std::string>& block) {
  // The first letter of the echo line decides: GD0044072501 is a scan, BM is not.
  return !block.empty() && !block[0].empty() && block[0][0] == 'G';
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

Pass playerPath(const std::string& path) {
  Pass pass;
  pass.seconds = secondsOf([&] {
    RimoLogReader reader(path);
    lumo::CustomConnection connection;
    lumo::RimoHandler handler;
    handler.setConnection(&connection);
    std::vector<std::string> block;
    std::vector<long> data;
    std::string line;
    long timestamp = 0;
    while (!reader.failed()) {
      // readBlock also returns false for an empty block in mid-file, so only failed() ends the
      // loop. A last scan that runs into the end of the file is still decoded, because failed() is
      // asked before the next read.
      if (!reader.readBlock(block) || !isScan(block)) continue;
      push(connection, block, line);
      const int result = handler.receiveCaptureData(data, &timestamp, nullptr);
      ++pass.scans;
      if (result != lumo::GxReply || data.size() != kScanEntries) ++pass.bad;
    }
  });
  return pass;
}

double wcSeconds(const std::string& path) {
  double fastest = 0;
  for (int i = 0; i < 3; ++i) {
    bool ran = false;
    const double s = secondsOf([&] { ran = runWc(path); });
    // One failed run discards the earlier times as well.
    if (!ran) return -1;
    if (i == 0 || s < fastest) fastest = s;
  }
  return fastest;
}

long fileBytes(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  return size;
}

std::string temporaryFile(const std::string& stem) {
  const char* dir = std::getenv("TMPDIR");
  // mkstemp needs the six X at the end and overwrites them in place with the name it chose.
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/" + stem + "-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    std::perror("mkstemp");
    return {};
  }
  // Only the descriptor is closed; the empty file stays and keeps the name taken until the caller
  // removes it.
  close(fd);
  return path;
}

void report(const char* name, const Pass& pass, double megabytes) {
  std::printf("  %-12s %8.3f s  %9.1f MB/s  %11.0f scans/s%s\n", name, pass.seconds,
              megabytes / pass.seconds, static_cast<double>(pass.scans) / pass.seconds,
              pass.bad > 0 ? "  DECODE ERRORS" : "");
  if (pass.bad > 0)
    std::printf("  %-12s %ld of %ld scans did not decode\n", "", pass.bad, pass.scans);
}

}  // namespace rimo_bench
