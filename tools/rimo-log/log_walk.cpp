/*
 * Runs a log through the decoder once and turns the way the run ended into a status. checkLog asks
 * beforehand whether the file can be read; walkLog then pulls scan after scan, while a small
 * observer hands blocks and damage to the same listener between them. The WalkResult it returns
 * feeds walkEnding, and choiceEnding follows only when that let the command go on. The walks share
 * one flag, which decides whether bars are drawn.
 */
#include "log_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#include "cli/program.h"
#include "cli/progress.h"
#include "files/input_file.h"
#include "summary/log_clock.h"

namespace rimo_log {

namespace {

// The lines of the file, for the progress bar: the feeder reports where it is by line.
// Only counted when a bar is drawn; a pass of memchr costs little beside the decoding.
std::uint64_t lineCount(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::vector<char> buffer(1 << 20);
  std::uint64_t lines = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // End of file and a read error both end the count: it only sizes the bar, so a short count
    // does no harm to the results.
    if (got <= 0) break;
    const char* p = buffer.data();
    const char* end = p + got;
    // After a newline in the buffer's last byte p equals end, memchr searches zero bytes and
    // returns null, which ends the loop.
    while ((p = static_cast<const char*>(
                std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
      ++lines;
      ++p;
    }
  }
  ::close(fd);
  return lines;
}

// Passes the feeder's reports on to the listener.
class Relay : public LogFeeder::Observer {
 public:
  explicit Relay(LogListener& listener) : listener_(listener) {}
  void blockRead(const LogFeeder::Block& block) override { listener_.block(block); }
  void damageFound(const LogFeeder::Damage& damage) override { listener_.damage(damage); }

 private:
  LogListener& listener_;
};

// Atomic because walks may run on several threads at once.
std::atomic<bool> progress_shown{true};

}  // namespace

void showProgress(bool shown) { progress_shown = shown; }

rimo_status::Status checkLog(const std::string& path) {
  const rimo_status::Status readable = rimo_files::checkReadable(path);
  if (readable.ok()) return readable;
  return rimo_status::Status::usage(rimo_cli::located(path, 0, readable.text()));
}

WalkResult walkLog(const std::string& path, LogListener& listener, const std::string& progress,
                   const ScanRange* range) {
  const RangeProgress measure(range);
  std::optional<rimo_cli::Progress> bar;
  if (progress_shown && rimo_cli::Progress::wanted()) {
    // The extra pass over the file is spared when the bar counts scans.
    bar.emplace(progress, measure.total(measure.byScans() ? 0 : lineCount(path)));
  }
  LogDecoder log(path);
  Relay relay(listener);
  log.setObserver(&relay);
  WalkResult result;
  std::vector<long> data;
  long timestamp = 0;
  rimo_summary::LogClock clock;  // the scans' time on the log's time line
  while (log.next(data, &timestamp)) {
    const LogFeeder::Scan& scan = log.scan();
    ++result.scans;
    result.last_index = scan.index;
    // Stays -1 for a scan without a usable time stamp, which is also kept out of the clock.
    long long time_ms = -1;
    if (scan.timestamp_usable) {
      clock.add(scan.timestamp);
      time_ms = clock.unwrapped();
    }
    // Holds pointers into data and the decoder, which the next round reuses: a listener that keeps
    // readings must copy them.
    const DecodedScan decoded{scan.index,    scan.line,       timestamp, &data,
                              &log.sensor(), &scan.parameter, time_ms};
    if (bar) bar->update(measure.done(scan.index, scan.line));
    if (!listener.scan(scan, decoded)) break;
  }
  result.last_line = log.reader().blockLine();
  // A run the listener stopped early is no read error.
  result.read_error = !log.reader().eof() && log.reader().failed();
  return result;
}

rimo_status::Status walkEnding(const std::string& path, const WalkResult& walk,
                               const ScanRange* range) {
  // Asked before the scan count: a file that failed before its first scan is unreadable, not
  // empty.
  if (walk.read_error) {
    return rimo_status::Status::usage(
        rimo_cli::located(path, walk.last_line, "cannot be read further"));
  }
  if (walk.scans == 0)
    return rimo_status::Status::problem(rimo_cli::located(path, 0, "holds no scans"));
  const std::optional<std::string> beyond =
      range != nullptr ? range->beyond(walk.last_index) : std::nullopt;
  if (beyond) return rimo_status::Status::usage(rimo_cli::located(path, 0, *beyond));
  return rimo_status::Status();
}

rimo_status::Status choiceEnding(const std::string& path, const ScanSelection& selection,
                                 long chosen, const WalkResult& walk) {
  if (!selection.byTime() || chosen > 0) return rimo_status::Status();
  return rimo_status::Status::usage(rimo_cli::located(
      path, 0,
      "no scans in " + selection.text() + ": the last is scan " + std::to_string(walk.last_index)));
}

}  // namespace rimo_log
