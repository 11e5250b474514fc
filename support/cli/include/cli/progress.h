#pragma once

// A progress bar on standard error for long work. It is drawn only when standard error is
// a terminal, and only once the work has run for a moment, so that short runs, pipes and
// log files get nothing.

#include <cstdint>
#include <memory>
#include <string>

namespace rimo_cli {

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
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace rimo_cli
