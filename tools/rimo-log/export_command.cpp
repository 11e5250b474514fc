// rimo-log export: every reading the scan view keeps, streamed into CSV, JSON or a cloud.

#include "cli/program.h"
#include "commands.h"
#include "export_pipeline.h"
#include "files/output_file.h"
#include "log_walk.h"
#include "range_damage.h"

namespace rimo_log {

namespace {

// Counts the readings that go out: the clouds' header needs the number before the points
// when it cannot be filled in afterwards (standard output).
class ReadingCounter : public LogListener {
 public:
  explicit ReadingCounter(const ScanRange& range) : range_(range) {}

  bool scan(const LogFeeder::Scan& scan, const DecodedScan& decoded) override {
    if (range_.endsBefore(scan.index)) return false;
    if (range_.contains(scan.index) && scan.count > 0) readings_ += keptReadingCount(decoded);
    return true;
  }

  long readings() const { return readings_; }

 private:
  const ScanRange& range_;
  long readings_ = 0;
};

class Exporter : public LogListener {
 public:
  Exporter(ExportPipeline& writer, const ScanRange& range, RangeDamage& damage)
      : writer_(writer), range_(range), damage_(damage) {}

  void block(const LogFeeder::Block& block) override { damage_.block(block); }
  void damage(const LogFeeder::Damage& damage) override { damage_.found(damage); }

  bool scan(const LogFeeder::Scan& scan, const DecodedScan& decoded) override {
    if (range_.endsBefore(scan.index)) return false;
    if (!range_.contains(scan.index)) return true;
    if (scan.count > 0 && !writer_.push(decoded)) {
      write_failed_ = true;
      return false;
    }
    return true;
  }

  bool writeFailed() const { return write_failed_; }

 private:
  ExportPipeline& writer_;
  const ScanRange& range_;
  RangeDamage& damage_;
  bool write_failed_ = false;
};

}  // namespace

int runExport(const ExportOptions& options) {
  if (options.format == Format::kBag) return runBagExport(options);
  const std::string problem = logProblem(options.log);
  if (!problem.empty()) {
    rimo_cli::report(problem);
    return rimo_cli::kUsage;
  }
  rimo_files::OutputFile out;
  if (!out.open(options.output, options.force, options.log)) {
    rimo_cli::report(out.what());
    return out.refused() ? rimo_cli::kUsage : rimo_cli::kProblem;
  }
  auto writer = makeScanWriter(options.format, options.cartesian, options.log, out);
  const ScanRange& range = options.scans;
  long points = -1;
  if (writer->needsPointCount() && !out.canRewrite()) {
    // Nothing goes out for a log that the export would end on anyway.
    ReadingCounter counter(range);
    const int ending = walkEnding(
        options.log, walkLog(options.log, counter, "count " + options.log, &range), &range);
    if (ending >= 0) return ending;
    points = counter.readings();
  }

  RangeDamage damage(options.log, range);
  const bool begun = writer->begin(points);
  ExportPipeline pipeline(*writer, out);
  Exporter exporter(pipeline, range, damage);
  const WalkResult walk = walkLog(options.log, exporter, "export " + options.log, &range);
  const bool written = pipeline.finish() && !exporter.writeFailed();
  // A failed write stops the walk short: it is what went wrong.
  if (written) {
    const int ending = walkEnding(options.log, walk, &range);
    if (ending >= 0) return ending;
    // A cloud's header on standard output holds the count of the first pass.
    if (points >= 0 && pipeline.readings() != points) {
      rimo_cli::report(rimo_cli::located(options.log, 0,
                                         "changed while it was read: the cloud's header on " +
                                             out.name() + " says " + std::to_string(points) +
                                             " points, " + std::to_string(pipeline.readings()) +
                                             " came"));
      return rimo_cli::kProblem;
    }
  }
  if (!begun || !written || !writer->end(pipeline.readings()) || !out.commit()) {
    rimo_cli::report(out.what().empty() ? out.name() + ": cannot be written" : out.what());
    return rimo_cli::kProblem;
  }
  return damage.count() > 0 ? rimo_cli::kProblem : rimo_cli::kSuccess;
}

}  // namespace rimo_log
