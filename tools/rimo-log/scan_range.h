#pragma once

// The scans a command works on, as the command line gives them: "FIRST:LAST" (both counted
// from 0 and included), "FIRST:" to the end, ":LAST" from the start, or one index "N".

#include <string>

namespace rimo_log {

struct ScanRange {
  long first = 0;
  long last = -1;  // -1: to the end of the log

  bool contains(long index) const { return index >= first && (last < 0 || index <= last); }
  // True once index is past the range: the rest of the log can be left unread.
  bool endsBefore(long index) const { return last >= 0 && index > last; }
};

// The range text into range; an empty text when it is good, otherwise why not.
std::string parseScanRange(const std::string& text, ScanRange& range);

// A file name with one integer conversion for numbered pictures, e.g. "frame-%04d.png":
// "%d", "%Nd" or "%0Nd" (N up to 20) once, "%%" for a percent sign, nothing else.
class FramePattern {
 public:
  // The pattern into this; an empty text when it is good, otherwise why not.
  std::string parse(const std::string& pattern);
  // The name of picture number n.
  std::string name(long n) const;

 private:
  std::string before_;
  std::string after_;
  int width_ = 0;
  bool zeros_ = false;
};

}  // namespace rimo_log
