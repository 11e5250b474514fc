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
    last_index_ = scan.index;
    if (range_.endsBefore(scan.index)) return false;
    if (!range_.contains(scan.index)) return true;
    ++exported_;
    if (scan.count > 0 && !writer_.push(decoded)) {
      write_failed_ = true;
      return false;
    }
    return true;
  }

  long exported() const { return exported_; }
  long lastIndex() const { return last_index_; }
  bool writeFailed() const { return write_failed_; }

 private:
  ExportPipeline& writer_;
  const ScanRange& range_;
  RangeDamage& damage_;
  long exported_ = 0;
  long last_index_ = -1;
  bool write_failed_ = false;
};

std::string rangeText(const ScanRange& range) {
  return std::to_string(range.first) + ":" + (range.last >= 0 ? std::to_string(range.last) : "");
}

}  // namespace

int runExport(const ExportOptions& options) {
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
  long points = -1;
  if (writer->needsPointCount() && !out.canRewrite()) {
    ReadingCounter counter(options.scans);
    walkLog(options.log, counter, "count " + options.log);
    points = counter.readings();
  }

  RangeDamage damage(options.log, options.scans);
  const bool begun = writer->begin(points);
  ExportPipeline pipeline(*writer, out);
  Exporter exporter(pipeline, options.scans, damage);
  const WalkResult walk = walkLog(options.log, exporter, "export " + options.log);
  const bool written = pipeline.finish();
  if (walk.read_error) {
    rimo_cli::report(rimo_cli::located(options.log, walk.last_line, "cannot be read further"));
    return rimo_cli::kUsage;
  }
  if (walk.scans == 0) {
    rimo_cli::report(rimo_cli::located(options.log, 0, "holds no scans"));
    return rimo_cli::kProblem;
  }
  if (exporter.exported() == 0) {
    rimo_cli::report(rimo_cli::located(options.log, 0,
                                       "no scans in " + rangeText(options.scans) +
                                           ": the last is scan " +
                                           std::to_string(exporter.lastIndex())));
    return rimo_cli::kUsage;
  }
  if (!begun || !written || exporter.writeFailed() || !writer->end(pipeline.readings()) ||
      !out.commit()) {
    rimo_cli::report(out.what().empty() ? out.name() + ": cannot be written" : out.what());
    return rimo_cli::kProblem;
  }
  return damage.count() > 0 ? rimo_cli::kProblem : rimo_cli::kSuccess;
}

}  // namespace rimo_log
