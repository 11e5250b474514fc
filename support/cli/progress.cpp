/*
 * Draws a one-line progress display on standard error, only when that is a terminal. Progress
 * turns a count into a bar and asks due() before it builds the text, so frequent updates stay
 * cheap. The length of the last text, kept in drawn_, tells how much a shorter text or clear() has
 * to blank.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>

#include "cli/program.h"

namespace rimo_cli {

namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
constexpr std::size_t kLabelWidth = 30;

}  // namespace

ProgressLine::ProgressLine(std::chrono::milliseconds quiet, std::chrono::milliseconds every)
    : enabled_(wanted()), quiet_(quiet), every_(every) {}

ProgressLine::~ProgressLine() { clear(); }

bool ProgressLine::wanted() { return ::isatty(STDERR_FILENO) == 1; }

bool ProgressLine::due() {
  if (!enabled_) return false;
  const auto now = Clock::now();
  if (now - start_ < quiet_ || now - last_draw_ < every_) return false;
  // Moved only on a true answer, which uses up the interval whether or not the caller draws.
  last_draw_ = now;
  return true;
}

void ProgressLine::draw(const std::string& text) {
  if (!enabled_) return;
  std::string line = programName() + ": " + text;
  const std::size_t length = line.size();
  // Over a longer line before it, the rest of that one is blanked.
  if (length < drawn_) line.append(drawn_ - length, ' ');
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  // Without the blanks: 40 characters after 50 write 10 blanks, and the next draw has 40 to cover.
  drawn_ = length;
}

void ProgressLine::clear() {
  if (drawn_ == 0) return;
  std::fprintf(stderr, "\r%s\r", std::string(drawn_, ' ').c_str());
  std::fflush(stderr);
  drawn_ = 0;
}

void ProgressLine::finish() {
  clear();
  enabled_ = false;
}

// A long label (a deep path) is cut from the front: the file's name is at its end.
Progress::Progress(const std::string& label, std::uint64_t total)
    : label_(label.size() <= kLabelWidth ? label
                                         : "..." + label.substr(label.size() - kLabelWidth + 3)),
      total_(total),
      line_(kQuietStart, kRedrawEvery) {}

std::string Progress::bar(std::uint64_t done) const {
  // A total of 0, or a count at or past it, gives a full bar without dividing. Cells and
  // percentage round down: 999 of 1000 shows 29 cells and 99%.
  const double share =
      total_ > 0 && done < total_ ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
  const int filled = static_cast<int>(share * kBarWidth);
  std::string cells(static_cast<std::size_t>(filled), '#');
  cells.resize(kBarWidth, '.');
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(share * 100.0));
  return label_ + " [" + cells + "] " + percent;
}

Progress::~Progress() { finish(); }

bool Progress::wanted() { return ProgressLine::wanted(); }

void Progress::update(std::uint64_t done) {
  if (line_.due()) line_.draw(bar(done));
}

void Progress::finish() { line_.finish(); }

}  // namespace rimo_cli
