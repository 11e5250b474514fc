// A program of another project that reads a log with lumo's LogDecoder: one line per scan,
// its index, its time stamp (-1 when it has none) and its readings by step.

#include <cstdio>
#include <vector>

#include <lumo/log/log_decoder.h>

int main(int argc, char** argv) {
  LogDecoder log(argc == 2 ? argv[1] : "");
  if (!log.reader().isOpen()) {
    std::fprintf(stderr, "usage: log_dump LOG (a log file that can be read)\n");
    return 2;
  }
  std::vector<long> readings;
  long timestamp = -1;
  while (log.next(readings, &timestamp)) {
    std::printf("%ld %ld", log.scan().index, timestamp);
    for (long reading : readings) std::printf(" %ld", reading);
    std::printf("\n");
    timestamp = -1;  // a scan without a time stamp leaves it alone
  }
  return log.reader().eof() ? 0 : 1;  // 1: a read error before the end
}
