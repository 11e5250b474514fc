// rimo-log render: pictures of scans drawn by the scan view's own drawing code, offscreen,
// with the frames the view would hold at that scan.

#include <QImage>

#include <lumo/view/offscreen_render.h>
#include <lumo/view/scan_history.h>
#include <lumo/view/view_state.h>
#include "cli/program.h"
#include "commands.h"
#include "files/output_file.h"
#include "log_walk.h"
#include "picture_writer.h"
#include "range_damage.h"

namespace rimo_log {

namespace {

// Feeds every scan to the history as the player's view takes it, and draws those in range.
class Painter : public LogListener {
 public:
  Painter(const RenderOptions& options, const ScanSelection& selection, const FramePattern* pattern)
      : options_(options), selection_(selection), pattern_(pattern) {
    history_.setHistoryMsec(options.history_ms);
    state_.width = options.width;
    state_.height = options.height;
    state_.zoom_ratio = options.zoom;
    state_.draw_mode = options.rays ? kRaysAndPoints : kPointsOnly;
  }

  void block(const LogFeeder::Block& block) override { damage_.block(block); }
  void damage(const LogFeeder::Damage& damage) override { damage_.found(damage); }

  bool scan(const LogFeeder::Scan& scan, const DecodedScan& decoded) override {
    if (selection_.endsBefore(scan.index)) return false;
    const bool chosen = selection_.next(scan.index, scan.timestamp_usable ? scan.timestamp : -1);
    // A scan the view cannot show leaves its picture as it was, as in the player.
    if (scan.count > 0) history_.addScan(*decoded.data, decoded.sensor, timeOf(decoded));
    if (!chosen) return true;
    ++drawn_;
    const QImage image = renderer_.render(state_, history_.frames());
    if (image.isNull()) {
      rimo_cli::report(std::string("cannot draw offscreen: ") + renderer_.what());
      failed_ = true;
      return false;
    }
    const std::string name = pattern_ != nullptr ? pattern_->name(scan.index) : options_.output;
    if (!pictures_.write(image, name)) {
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
  ScanHistory history_;
  ViewState state_;
  OffscreenRenderer renderer_;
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
  Painter painter(options, selection, numbered);
  const WalkResult walk = walkLog(options.log, painter, "render " + options.log, &range);
  if (!painter.finish()) return rimo_cli::kProblem;
  rimo_status::Status ending = walkEnding(options.log, walk, &range);
  if (ending.ok()) ending = choiceEnding(options.log, selection, painter.drawn(), walk);
  if (!ending.ok()) return rimo_cli::exitWith(ending);
  return painter.damaged() > 0 ? rimo_cli::kProblem : rimo_cli::kSuccess;
}

}  // namespace rimo_log
