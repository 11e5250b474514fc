#include "cli/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "cli/program.h"

namespace rimo_cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
constexpr std::size_t kLabelWidth = 30;

}  // namespace

struct Progress::pImpl {
  std::string label_;
  std::uint64_t total_ = 0;
  bool enabled_ = false;
  bool drawn_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_draw_{};

  void draw(std::uint64_t done) {
    const double share =
        total_ > 0 && done < total_ ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
    const int filled = static_cast<int>(share * kBarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    std::fprintf(stderr, "\r%s: %s [%s] %3d%%", programName().c_str(), label_.c_str(), bar.c_str(),
                 static_cast<int>(share * 100.0));
    std::fflush(stderr);
    drawn_ = true;
  }

  void clear() {
    if (!drawn_) return;
    const std::size_t width = programName().size() + label_.size() + kBarWidth + 10;
    std::fprintf(stderr, "\r%s\r", std::string(width, ' ').c_str());
    std::fflush(stderr);
    drawn_ = false;
  }
};

Progress::Progress(const std::string& label, std::uint64_t total)
    : pimpl_(std::make_unique<pImpl>()) {
  // A long label (a deep path) is cut from the front: the file's name is at its end.
  pimpl_->label_ =
      label.size() <= kLabelWidth ? label : "..." + label.substr(label.size() - kLabelWidth + 3);
  pimpl_->total_ = total;
  pimpl_->enabled_ = wanted();
}

Progress::~Progress() { finish(); }

bool Progress::wanted() { return ::isatty(STDERR_FILENO) == 1; }

void Progress::update(std::uint64_t done) {
  pImpl& p = *pimpl_;
  if (!p.enabled_) return;
  const auto now = Clock::now();
  if (now - p.start_ < kQuietStart || now - p.last_draw_ < kRedrawEvery) return;
  p.last_draw_ = now;
  p.draw(done);
}

void Progress::finish() {
  pimpl_->clear();
  pimpl_->enabled_ = false;
}

}  // namespace rimo_cli
