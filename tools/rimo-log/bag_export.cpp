// rimo-log export to a ROS bag: one sensor_msgs/LaserScan per scan the player shows, through
// the module that holds the ROS libraries (bag_sink.h).

#include <sys/stat.h>

#include <cstdio>

#include "bag_sink.h"
#include "bag_timeline.h"
#include "cli/program.h"
#include "commands.h"
#include "files/output_file.h"
#include "laser_scan/laser_scan.h"
#include "log_walk.h"
#include "range_damage.h"

namespace rimo_log {

namespace {

constexpr std::int64_t kNsecPerMsec = 1000000;
constexpr std::int64_t kNsecPerSec = 1000000000;

// The time a scan takes, which spaces the scans before any two stamped ones are known. A
// sensor that gives no rate counts as the controller counts it: 1 ms.
std::int64_t periodOf(const lumo::SensorParameter& parameter) {
  return parameter.scanRpm > 0 ? 60 * kNsecPerSec / parameter.scanRpm : kNsecPerMsec;
}

std::int64_t placeOn(BagTimeline& timeline, const LogFeeder::Scan& scan) {
  return timeline.place(scan.timestamp_usable, scan.timestamp, periodOf(scan.parameter));
}

// The time of the log's last scan from its first, for the default start.
class Span : public LogListener {
 public:
  bool scan(const LogFeeder::Scan& scan, const DecodedScan&) override {
    last_ = placeOn(timeline_, scan);
    return true;
  }
  std::int64_t last() const { return last_; }

 private:
  BagTimeline timeline_;
  std::int64_t last_ = 0;
};

// The scans of the range into the bag, each at its time in the log from the start.
class BagExporter : public LogListener {
 public:
  BagExporter(BagSink& sink, const ExportOptions& options, std::int64_t start, RangeDamage& damage)
      : sink_(sink),
        selection_(options.scans, options.time),
        // Resolved in the root namespace, as rosbag record writes topics.
        topic_(options.topic[0] == '/' ? options.topic : "/" + options.topic),
        start_(start),
        damage_(damage) {
    message_.frame_id = options.frame_id;
  }

  void block(const LogFeeder::Block& block) override { damage_.block(block); }
  void damage(const LogFeeder::Damage& damage) override { damage_.found(damage); }

  bool scan(const LogFeeder::Scan& scan, const DecodedScan& decoded) override {
    if (selection_.endsBefore(scan.index)) return false;
    // Every scan counts for the times, those before the range too.
    const std::int64_t at = placeOn(timeline_, scan);
    if (!selection_.next(scan.index, scan.timestamp_usable ? scan.timestamp : -1)) return true;
    ++chosen_;
    if (scan.count <= 0) return true;
    if (!rimo_laser_scan::stampOf(start_ + at, message_.stamp)) {
      out_of_time_ = scan.index;
      return false;
    }
    message_.seq = static_cast<std::uint32_t>(scan.index);
    rimo_laser_scan::fill(scan.parameter, *decoded.data, scan.reception.first_step,
                          scan.reception.last_step, message_);
    write_failed_ = !sink_.write(topic_, message_);
    return !write_failed_;
  }

  long outOfTime() const { return out_of_time_; }
  bool writeFailed() const { return write_failed_; }
  long chosen() const { return chosen_; }

 private:
  BagSink& sink_;
  ScanSelection selection_;
  const std::string topic_;
  const std::int64_t start_;
  RangeDamage& damage_;
  BagTimeline timeline_;
  rimo_laser_scan::LaserScan message_;
  long out_of_time_ = -1;
  long chosen_ = 0;
  bool write_failed_ = false;
};

// The file's modification time less the log's span, so that the last scan is stamped when
// the recording was last written; 0 when the file tells no time. The start is named on
// standard error either way.
std::int64_t startOf(const ExportOptions& options) {
  if (options.start_given) {
    rimo_cli::report(rimo_cli::located(
        options.log, 0,
        "the bag's time starts at " + startTimeText(options.start_ns) + ", as --start-time gives"));
    return options.start_ns;
  }
  struct stat status {};
  if (::stat(options.log.c_str(), &status) != 0) {
    rimo_cli::report(rimo_cli::located(options.log, 0,
                                       "the bag's time starts at 0: the file tells no time "
                                       "(--start-time gives one)"));
    return 0;
  }
  Span span;
  walkLog(options.log, span, "span " + options.log);
  const std::int64_t modified =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNsecPerSec + status.st_mtim.tv_nsec;
  const std::int64_t start = std::max<std::int64_t>(modified - span.last(), 0);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f s",
                static_cast<double>(span.last()) / static_cast<double>(kNsecPerSec));
  rimo_cli::report(rimo_cli::located(options.log, 0,
                                     "the bag's time starts at " + startTimeText(start) +
                                         ": the file's modification time less the log's span "
                                         "of " +
                                         seconds + " (--start-time gives another)"));
  return start;
}

}  // namespace

int runBagExport(const ExportOptions& options) {
  const rimo_status::Status readable = checkLog(options.log);
  if (!readable.ok()) return rimo_cli::exitWith(readable);
  if (options.output.empty()) {
    rimo_cli::report("export: a bag is written to a file, not to standard output (-o OUT.bag)");
    return rimo_cli::kUsage;
  }
  std::unique_ptr<BagSink> sink;
  const rimo_status::Status loaded = loadBagSink(sink);
  if (!loaded.ok()) return rimo_cli::exitWith(loaded);
  rimo_files::OutputFile out;
  if (!out.open(options.output, options.force, options.log))
    return rimo_cli::exitWith(out.status());
  const std::int64_t start = startOf(options);
  if (!sink->open(out.partialPath())) {
    rimo_cli::report(out.name() + ": cannot be written: " + sink->what());
    return rimo_cli::kProblem;
  }
  RangeDamage damage(options.log, ScanSelection(options.scans, options.time));
  BagExporter exporter(*sink, options, start, damage);
  const ScanRange& range = options.scans;
  const WalkResult walk = walkLog(options.log, exporter, "export " + options.log, &range);
  const bool closed = sink->close();
  if (exporter.outOfTime() >= 0) {
    rimo_cli::report(rimo_cli::located(
        options.log, 0,
        "scan " + std::to_string(exporter.outOfTime()) +
            " falls outside the times a bag holds (1970 to 2106): --start-time gives another "
            "start"));
    return rimo_cli::kUsage;
  }
  // A failed write stops the walk short: it is what went wrong.
  if (!exporter.writeFailed()) {
    rimo_status::Status ending = walkEnding(options.log, walk, &range);
    if (ending.ok()) {
      ending =
          choiceEnding(options.log, ScanSelection(range, options.time), exporter.chosen(), walk);
    }
    if (!ending.ok()) return rimo_cli::exitWith(ending);
  }
  if (exporter.writeFailed() || !closed) {
    rimo_cli::report(out.name() + ": cannot be written: " + sink->what());
    return rimo_cli::kProblem;
  }
  if (!out.commit()) {
    rimo_cli::report(out.what());
    return rimo_cli::kProblem;
  }
  return damage.count() > 0 ? rimo_cli::kProblem : rimo_cli::kSuccess;
}

}  // namespace rimo_log
