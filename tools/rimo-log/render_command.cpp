// rimo-log render: pictures of scans drawn by the scan view's own drawing code, offscreen,
// with the frames the view would hold at that scan; the drawing is the module's
// (scan_painter.h), the walk through the log and the files the program's.

#include <lumo/sensor/convert_to_points.h>
#include "cli/program.h"
#include "commands.h"
#include "files/output_file.h"
#include "log_walk.h"
#include "picture_writer.h"
#include "range_damage.h"
#include "scan_painter.h"

namespace rimo_log {

namespace {

// Feeds every scan to the history as the player's view takes it, and draws those in range.
class Painter : public LogListener {
 public:
  Painter(const RenderOptions& options, const ScanSelection& selection, const FramePattern* pattern,
          ScanPainter& painter)
      : options_(options), selection_(selection), pattern_(pattern), painter_(painter) {}

  void block(const LogFeeder::Block& block) override { damage_.block(block); }
  void damage(const LogFeeder::Damage& damage) override { damage_.found(damage); }

  bool scan(const LogFeeder::Scan& scan, const DecodedScan& decoded) override {
    if (selection_.endsBefore(scan.index)) return false;
    const bool chosen = selection_.next(scan.index, scan.timestamp_usable ? scan.timestamp : -1);
    // A scan the view cannot show leaves its picture as it was, as in the player. Its
    // points are placed as the view's history places them (ScanHistory::addScan).
    if (scan.count > 0 && decoded.sensor != nullptr) {
      lumo::convertToPoints(points_, decoded.sensor, *decoded.data, kViewSensorPosition);
      painter_.add(points_, timeOf(decoded));
      points_.clear();
    }
    if (!chosen) return true;
    ++drawn_;
    std::unique_ptr<Picture> picture = painter_.draw();
    if (!picture) {
      rimo_cli::report("cannot draw offscreen: " + painter_.what());
      failed_ = true;
      return false;
    }
    const std::string name = pattern_ != nullptr ? pattern_->name(scan.index) : options_.output;
    if (!pictures_.write(std::move(picture), name)) {
      failed_ = true;
      return false;
    }
    return true;
  }

  // Every picture written; false when one failed (named on standard error).
  bool finish() {
    if (!pictures_.finish()) failed_ = true;
    return !failed_;
  }

  long damaged() const { return damage_.count(); }
  bool failed() const { return failed_; }
  long drawn() const { return drawn_; }

 private:
  // The history's window is measured on the log's own clock, across the wraps of the 24-bit
  // time stamp; one that goes back starts the history afresh, as in the view. The clock runs
  // in the history's int for 24 days, after which it too starts afresh once.
  static int timeOf(const DecodedScan& decoded) {
    if (decoded.time_ms < 0) return static_cast<int>(decoded.timestamp);
    return static_cast<int>(decoded.time_ms % (1LL << 31));
  }

  const RenderOptions& options_;
  ScanSelection selection_;
  const FramePattern* pattern_;
  ScanPainter& painter_;
  std::vector<lumo::Point> points_;  // of the scan at hand
  RangeDamage damage_{options_.log, selection_};
  PictureWriter pictures_{options_.jobs, options_.force, options_.log};
  long drawn_ = 0;
  bool failed_ = false;
};

// Reads the log as far as a range reaches, drawing nothing: whether it holds the range.
class RangeReach : public LogListener {
 public:
  explicit RangeReach(const ScanRange& range) : range_(range) {}
  bool scan(const LogFeeder::Scan& scan, const DecodedScan&) override {
    return !range_.endsBefore(scan.index);
  }

 private:
  const ScanRange& range_;
};

// Whether every picture of the run may be written: ok, or a usage error that names the first
// that may not. Checked before anything is drawn, so that a refused run leaves no mix of new
// and old frames. A run to the end of the log meets its names as it goes.
rimo_status::Status checkPictures(const RenderOptions& options, const FramePattern* pattern,
                                  const ScanRange& range) {
  const auto check = [&options](const std::string& name) {
    return rimo_files::OutputFile::checkDestination(name, options.force, options.log);
  };
  if (pattern == nullptr) return check(options.output);
  for (long index = range.first; range.last >= 0 && index <= range.last; ++index) {
    const rimo_status::Status checked = check(pattern->name(index));
    if (!checked.ok()) return checked;
  }
  return rimo_status::Status();
}

}  // namespace

int runRender(const RenderOptions& options) {
  std::unique_ptr<ScanPainter> painter;
  const rimo_status::Status loaded = loadScanPainter(
      PictureLook{options.history_ms, options.width, options.height, options.zoom, options.rays},
      painter);
  if (!loaded.ok()) return rimo_cli::exitWith(loaded);
  const rimo_status::Status readable = checkLog(options.log);
  if (!readable.ok()) return rimo_cli::exitWith(readable);
  // A single picture takes its number too when its name has one (f-%04d.png).
  FramePattern pattern;
  const rimo_status::Status numbering = pattern.parse(options.output);
  if (options.many && !numbering.ok()) {
    rimo_cli::report("-o " + options.output + ": " + numbering.text() +
                     "; one picture per scan needs a name like frame-%04d.png");
    return numbering.code();
  }
  const FramePattern* numbered = numbering.ok() ? &pattern : nullptr;
  ScanRange range = options.scans;
  if (!options.many) range = ScanRange{options.scan, options.scan};
  // A range beyond the end of the log draws nothing: known before the first picture.
  if (range.last >= 0) {
    RangeReach reach(range);
    const rimo_status::Status reached =
        walkEnding(options.log, walkLog(options.log, reach, "read " + options.log), &range);
    if (!reached.ok()) return rimo_cli::exitWith(reached);
  }
  const rimo_status::Status writable = checkPictures(options, numbered, range);
  if (!writable.ok()) return rimo_cli::exitWith(writable);

  const ScanSelection selection(range, options.time);
  Painter drawing(options, selection, numbered, *painter);
  const WalkResult walk = walkLog(options.log, drawing, "render " + options.log, &range);
  if (!drawing.finish()) return rimo_cli::kProblem;
  rimo_status::Status ending = walkEnding(options.log, walk, &range);
  if (ending.ok()) ending = choiceEnding(options.log, selection, drawing.drawn(), walk);
  if (!ending.ok()) return rimo_cli::exitWith(ending);
  return drawing.damaged() > 0 ? rimo_cli::kProblem : rimo_cli::kSuccess;
}

}  // namespace rimo_log
