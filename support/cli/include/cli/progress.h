#pragma once

// Progress on standard error for long work: one line drawn over itself, only when standard
// error is a terminal, so that pipes and log files get nothing. ProgressLine is the line
// itself, for any text (rimo-record's scans and size); Progress draws a bar on one.

#include <chrono>
#include <cstdint>
#include <string>

namespace rimo_cli {

class ProgressLine {
 public:
  // Drawn no sooner than quiet after it is made (short work shows nothing), and no more
  // often than every.
  ProgressLine(std::chrono::milliseconds quiet, std::chrono::milliseconds every);
  // Clears the line.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Whether a line would be drawn at all: standard error is a terminal.
  static bool wanted();

  // Whether to draw now: on a terminal, past the quiet start and every since the last time
  // this said so. Cheap enough to ask for every scan; the caller makes its text only then.
  bool due();
  // "rimo-log: text" over what the line showed before.
  void draw(const std::string& text);
  // Clears the line; the next draw starts it again.
  void clear();
  // Clears the line; nothing is drawn after.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  const Clock::time_point start_ = Clock::now();
  const std::chrono::milliseconds quiet_;
  const std::chrono::milliseconds every_;
  Clock::time_point last_draw_{};
  std::size_t drawn_ = 0;  // characters on the line, 0 when it is clear
};

class Progress {
 public:
  // label names the work, e.g. the file being read; total is the amount there is.
  Progress(const std::string& label, std::uint64_t total);
  // Clears the bar's line.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Whether a bar would be drawn at all: standard error is a terminal. Lets the caller
  // skip the work of finding the total otherwise.
  static bool wanted();

  // Cheap enough to call for every scan: the bar is redrawn a few times a second.
  void update(std::uint64_t done);
  // Clears the bar's line; later updates draw nothing.
  void finish();

 private:
  // "label [#####.....]  50%" for done of the total.
  std::string bar(std::uint64_t done) const;

  std::string label_;
  std::uint64_t total_;
  ProgressLine line_;
};

}  // namespace rimo_cli
