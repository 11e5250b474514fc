#pragma once

// What the benchmarks of logs share: timing passes, the decode benchmark's player path
// (log reader, in-memory connection, readline, receiveCaptureData), `wc -l` on the same
// file for a floor, and a row of the report.

#include <functional>
#include <string>
#include <vector>

namespace rimo_bench {

constexpr std::size_t kScanEntries = 726;  // 44 leading zeros and steps 44..725

struct Pass {
  double seconds = 0;
  long scans = 0;
  long bad = 0;  // scans that did not decode to a full GD scan
};

double secondsOf(const std::function<void()>& work);
// The fastest of passes runs.
Pass best(int passes, const std::function<Pass()>& run);
bool isScan(const std::vector<std::string>& block);
// Every scan block of the log at path: its lines and a CR each into an in-memory
// connection, decoded by the protocol handler, as the player does it.
Pass playerPath(const std::string& path);
// LogDecoder over the whole log: the dispatch of the player and the log tools.
Pass feederPath(const std::string& path);
// The fastest of three runs of `wc -l < path`; negative when wc could not run.
double wcSeconds(const std::string& path);
// The file's size in bytes; negative when it cannot be read.
long fileBytes(const std::string& path);
// A new empty file in $TMPDIR (else /tmp) whose name begins with stem; empty when none can
// be made (the reason is on standard error).
std::string temporaryFile(const std::string& stem);
// Runs program with args, its standard output to /dev/null; true when it exited with 0.
bool runQuietly(const std::string& program, const std::vector<std::string>& args);
// The median of values (not empty).
double median(std::vector<double> values);
// The median of values (not empty) and the lowest and highest of them.
struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};
Spread spreadOf(const std::vector<double>& values);
// One row: seconds, MB/s and scans/s, and the decode errors if there were any.
void report(const char* name, const Pass& pass, double megabytes);

}  // namespace rimo_bench
