#pragma once

// The lines of a response as a log records them (each without its line end): the echo of
// the request, a status line, then what the request asked for. What a response is by these
// lines, as the log's feeder dispatches it and the recorder counts it.

#include <cstddef>
#include <string>

namespace lumo {

// Whether line begins with text: an echo with its request ("MD0044072501" with "M"), a
// status line with a status ("00P" with "00").
bool beginsWith(const std::string& line, const char* text);

// What a response answers, by its echo.
enum class ResponseKind {
  LaserOn,          // "BM"
  Parameter,        // "PP"
  Acknowledgement,  // "M" with 1 or 2 lines: a continuous request taken, its scans to follow
  RangeData,        // "G", or "M" with 3 or more lines: a scan
  Other,            // any other answer ("QT", "VV", "TM", ...), or no answer at all
};

// The kind of a response by its echo and its count of lines (the echo counted).
ResponseKind responseKind(const std::string& echo, std::size_t lines);

// A scan's third line is its time stamp: the sensor's 24-bit count of milliseconds in four
// code characters, then their checksum.
constexpr int kTimestampCharacters = 4;
// The time stamp [ms] of a time-stamp line of length characters, its checksum last: the
// characters before the checksum, four at most, decoded; a shorter line gives what it has.
long timestampOfLine(const char* line, int length);
// Whether line is a whole time-stamp line: exactly four code characters and their checksum.
bool isTimestampLine(const std::string& line);

}  // namespace lumo
