// rimo-log export: every reading the scan view keeps, streamed into CSV, JSON or a cloud.

#include "cli/program.h"
#include "commands.h"
#include "export_pipeline.h"
#include "files/output_file.h"
#include "log_walk.h"
#include "range_damage.h"

namespace rimo_log {

namespace {

long stampOf(const LogFeeder::Scan& scan) { return scan.timestamp_usable ? scan.timestamp : -1; }

// Counts the readings that go out: the clouds' header needs the number before the points
// when it cannot be filled in afterwards (standard output).
class ReadingCounter : public LogListener {
 public:
  explicit ReadingCounter(const ScanSelection& selection) : selection_(selection) {}

  bool scan(const LogFeeder::Scan& scan, const DecodedScan& decoded) override {
    if (selection_.endsBefore(scan.index)) return false;
    if (!selection_.next(scan.index, stampOf(scan))) return true;
    ++chosen_;
    if (scan.count > 0) readings_ += keptReadingCount(decoded);
    return true;
  }

  long readings() const { return readings_; }
  long chosen() const { return chosen_; }

 private:
  ScanSelection selection_;
  long readings_ = 0;
  long chosen_ = 0;
};

class Exporter : public LogListener {
 public:
  Exporter(ExportPipeline& writer, const ScanSelection& selection, RangeDamage& damage)
      : writer_(writer), selection_(selection), damage_(damage) {}

  void block(const LogFeeder::Block& block) override { damage_.block(block); }
  void damage(const LogFeeder::Damage& damage) override { damage_.found(damage); }

  bool scan(const LogFeeder::Scan& scan, const DecodedScan& decoded) override {
    if (selection_.endsBefore(scan.index)) return false;
    if (!selection_.next(scan.index, stampOf(scan))) return true;
    ++chosen_;
    if (scan.count > 0 && !writer_.push(decoded)) {
      write_failed_ = true;
      return false;
    }
    return true;
  }

  bool writeFailed() const { return write_failed_; }
  long chosen() const { return chosen_; }

 private:
  ExportPipeline& writer_;
  ScanSelection selection_;
  RangeDamage& damage_;
  long chosen_ = 0;
  bool write_failed_ = false;
};

}  // namespace

int runExport(const ExportOptions& options) {
  if (options.format == Format::kBag) return runBagExport(options);
  const rimo_status::Status readable = checkLog(options.log);
  if (!readable.ok()) return rimo_cli::exitWith(readable);
  rimo_files::OutputFile out;
  if (!out.open(options.output, options.force, options.log))
    return rimo_cli::exitWith(out.status());
  auto writer = makeScanWriter(options.format, options.cartesian, options.log, out,
                               CloudOptions{options.binary, options.metres});
  const ScanRange& range = options.scans;
  const ScanSelection selection(range, options.time);
  long points = -1;
  if (writer->needsPointCount() && !out.canRewrite()) {
    // Nothing goes out for a log that the export would end on anyway.
    ReadingCounter counter(selection);
    const WalkResult counted = walkLog(options.log, counter, "count " + options.log, &range);
    rimo_status::Status ending = walkEnding(options.log, counted, &range);
    if (ending.ok()) ending = choiceEnding(options.log, selection, counter.chosen(), counted);
    if (!ending.ok()) return rimo_cli::exitWith(ending);
    points = counter.readings();
  }

  RangeDamage damage(options.log, selection);
  const bool begun = writer->begin(points);
  ExportPipeline pipeline(*writer, out);
  Exporter exporter(pipeline, selection, damage);
  const WalkResult walk = walkLog(options.log, exporter, "export " + options.log, &range);
  const bool written = pipeline.finish() && !exporter.writeFailed();
  // A failed write stops the walk short: it is what went wrong.
  if (written) {
    rimo_status::Status ending = walkEnding(options.log, walk, &range);
    if (ending.ok()) ending = choiceEnding(options.log, selection, exporter.chosen(), walk);
    if (!ending.ok()) return rimo_cli::exitWith(ending);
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
    // A writer's own failure may leave the file without one of its own.
    const rimo_status::Status failed = out.status();
    rimo_cli::report(failed.ok() ? out.name() + ": cannot be written" : failed.text());
    return rimo_cli::kProblem;
  }
  return damage.count() > 0 ? rimo_cli::kProblem : rimo_cli::kSuccess;
}

}  // namespace rimo_log
