// rimo-log info: what a log holds, on one screen or as one JSON object.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/program.h"
#include "commands.h"
#include "log_jobs.h"
#include "log_walk.h"
#include "summary/json_text.h"
#include "summary/log_summary.h"
#include "summary/summary_json.h"

namespace rimo_log {

namespace {

using rimo_summary::CappedList;
using rimo_summary::DamagedBlock;
using rimo_summary::LogSummary;
using rimo_summary::ParameterChange;
using rimo_summary::screenText;
using rimo_summary::TimeGap;

// One screen: the first few of each list; JSON keeps more (rimo_summary::kListedInJson), and
// both give the full counts.
constexpr std::size_t kListedOnScreen = 8;

// The summary through the shared walk, which draws the progress bar on a terminal.
class SummaryListener : public LogListener {
 public:
  // limit is how many entries of each list the summary keeps; the full totals are counted apart
  // from it. It has to be fixed here because the lists fill while the log is walked.
  SummaryListener(const std::string& path, std::size_t limit) : summarizer_(path, limit) {}
  void block(const LogFeeder::Block& block) override { summarizer_.block(block); }
  void damage(const LogFeeder::Damage& damage) override { summarizer_.damage(damage); }
  bool scan(const LogFeeder::Scan& scan, const DecodedScan& decoded) override {
    summarizer_.scan(scan, decoded.sensor->scanMsec());
    return true;
  }
  // Call once the walk is over: the read error and the last line reached come only with the
  // WalkResult, not through the callbacks above.
  LogSummary finish(const WalkResult& walk) {
    return summarizer_.finish(walk.read_error, walk.last_line);
  }

 private:
  rimo_summary::LogSummarizer summarizer_;
};

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// Milliseconds in, one decimal of a second out: 12340 gives "12.3 s".
std::string seconds(long long ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
  return text;
}

std::string parameterText(const lumo::SensorParameter& p) {
  std::ostringstream text;
  text << screenText(p.model) << ": " << p.distanceMin << " to " << p.distanceMax << " mm, steps "
       << p.areaMin << " to " << p.areaMax << " of " << p.areaResolution << ", front "
       << p.areaFront << ", " << p.scanRpm << " rpm";
  return text.str();
}

// Kinds with a count of zero are left out and the rest joined by commas, as in "3 single-shot (GD,
// GS), 120 continuous (MD, MS)". With all three at zero the text is "none decoded", so the scans
// line never ends in a bare colon.
std::string captureKinds(const LogSummary& s) {
  std::vector<std::string> kinds;
  if (s.single_shot > 0) kinds.push_back(std::to_string(s.single_shot) + " single-shot (GD, GS)");
  if (s.continuous > 0) kinds.push_back(std::to_string(s.continuous) + " continuous (MD, MS)");
  if (s.intensity > 0) {
    kinds.push_back(std::to_string(s.intensity) + " continuous with intensity (ME)");
  }
  std::string text;
  for (const std::string& kind : kinds) text += (text.empty() ? "" : ", ") + kind;
  return text.empty() ? "none decoded" : text;
}

// Equal ends collapse to one number: 1 and 1 give "1", 1 and 3 give "1 to 3".
std::string range(int low, int high) {
  return low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
}

// One indented line for each kept entry, its text made by line(entry). total counts the dropped
// entries too, so 8 kept of 20 end with "... and 12 more". An empty list prints nothing.
template <typename T, typename Line>
void printList(std::ostream& out, const CappedList<T>& list, Line line) {
  for (const T& entry : list.first) out << "              " << line(entry) << "\n";
  if (list.total > static_cast<long>(list.first.size())) {
    out << "              ... and " << list.total - static_cast<long>(list.first.size())
        << " more\n";
  }
}

// A negative step means the time went back, and its sign becomes the word: -250 reads "250 ms
// back", 250 reads "250 ms after the last".
std::string gapText(const TimeGap& gap) {
  const std::string how = gap.step_ms < 0 ? std::to_string(-gap.step_ms) + " ms back"
                                          : std::to_string(gap.step_ms) + " ms after the last";
  return "scan " + std::to_string(gap.scan) + " (line " + std::to_string(gap.line) + "): " + how;
}

void printScreen(const LogSummary& s, std::ostream& out) {
  out << screenText(s.file) << "\n";
  out << "  size        " << megabytes(s.bytes) << " (" << s.bytes << " bytes)\n";
  out << "  blocks      " << s.blocks << ": " << s.scan_blocks << " scan, " << s.parameter_blocks
      << " parameter (PP), " << s.laser_on_blocks << " laser-on (BM), " << s.acknowledgement_blocks
      << " acknowledgement, " << s.other_blocks << " other, " << s.empty_blocks << " empty\n";
  out << "  scans       " << s.scan_blocks << ", " << s.shown_scans
      << " shown: " << captureKinds(s);
  // min_group stays negative when there is no grouping to tell, and the steps are left out with
  // it.
  if (s.min_group >= 0) {
    out << "; grouping " << range(s.min_group, s.max_group) << ", steps " << s.first_step << " to "
        << s.last_step;
  }
  out << "\n";
  if (s.timed_scans > 0) {
    out << "  time        " << s.first_time << " to " << s.last_time << " ms, "
        << seconds(s.span_ms);
    // Each step back starts a new stretch, so two of them make three stretches.
    if (s.steps_back > 0) {
      out << " in " << s.steps_back + 1 << " stretches (the time goes back "
          << (s.steps_back == 1 ? "once" : std::to_string(s.steps_back) + " times") << ")";
    }
    // No rate for a span of zero. The stream is a separate one so that three significant digits
    // (9.876 as "9.88") apply to the rate alone and out keeps its own precision.
    if (s.span_ms > 0) {
      std::ostringstream rate;
      rate.precision(3);
      rate << s.scanRate();
      out << ", " << rate.str() << " scans/s";
    }
    if (s.wraps > 0) {
      out << "; the 24-bit time stamp wrapped "
          << (s.wraps == 1 ? "once" : std::to_string(s.wraps) + " times");
    }
    if (s.timed_scans < s.scan_blocks)
      out << "; " << s.scan_blocks - s.timed_scans << " without time";
    out << "\n";
  } else {
    out << "  time        no time stamps\n";
  }
  // A start_line of 0 means the starting parameters came from no line of the log, hence "the
  // player's own". Later changes follow as a list.
  if (s.scan_blocks > 0) {
    out << "  parameters  " << parameterText(s.start)
        << (s.start_line > 0 ? " (line " + std::to_string(s.start_line) + ")"
                             : " (the player's own)")
        << "\n";
    printList(out, s.changes, [](const ParameterChange& change) {
      return "from scan " + std::to_string(change.scan) + " (line " + std::to_string(change.line) +
             "): " + parameterText(change.parameter);
    });
  }
  out << "  damaged     " << (s.damaged.total == 0 ? "none" : std::to_string(s.damaged.total))
      << "\n";
  printList(out, s.damaged, [](const DamagedBlock& block) {
    return "line " + std::to_string(block.line) + ": " + screenText(block.what);
  });
  // A gap lies between two time stamps, so with fewer than two timed scans the line is dropped
  // instead of claiming "none".
  if (s.timed_scans > 1) {
    out << "  gaps        " << (s.gaps.total == 0 ? "none" : std::to_string(s.gaps.total))
        << " (steps back, or over " << s.gap_threshold_ms << " ms: five times the usual spacing)\n";
    printList(out, s.gaps, gapText);
  }
}

}  // namespace

namespace {

// One log, its report into output.
int infoOne(const std::string& log, bool json, LogOutput& output) {
  // A log that fails here gives only an error message and its code: nothing goes to output.out,
  // not even in JSON mode.
  const rimo_status::Status readable = checkLog(log);
  if (!readable.ok()) {
    reportTo(output.err, readable.text());
    return readable.code();
  }
  SummaryListener listener(log, json ? rimo_summary::kListedInJson : kListedOnScreen);
  const WalkResult walk = walkLog(log, listener, log);
  const LogSummary summary = listener.finish(walk);
  if (json) {
    output.out << rimo_summary::summaryJson(summary) << "\n";
  } else {
    printScreen(summary, output.out);
  }
  // Looked at only after the summary is out, so a walk that ended badly still shows what was read
  // up to there. Its code is returned ahead of the one for damaged blocks.
  const rimo_status::Status ending = walkEnding(log, walk);
  if (!ending.ok()) {
    reportTo(output.err, ending.text());
    return ending.code();
  }
  return summary.damaged.total > 0 ? rimo_cli::kProblem : rimo_cli::kSuccess;
}

}  // namespace

// infoOne may run on several threads at once, so it writes to its own LogOutput and not to the
// standard streams; runInOrder prints the outputs in the order of options.logs. It joins its
// threads before returning, which keeps the captured reference to options valid.
int runInfo(const InfoOptions& options) {
  const std::vector<int> statuses =
      runInOrder(options.logs.size(), options.jobs, [&](std::size_t i, LogOutput& output) {
        return infoOne(options.logs[i], options.json, output);
      });
  int status = rimo_cli::kSuccess;
  for (int one : statuses) status = std::max(status, one);  // unreadable (2) outranks damaged
  return status;
}

}  // namespace rimo_log
