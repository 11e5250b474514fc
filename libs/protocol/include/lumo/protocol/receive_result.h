#pragma once

#include <cstddef>

namespace lumo {

// The most values receiveCaptureData keeps of one response. Steps are four-digit echo
// fields (at most 10000 of them) and a grouping is a two-digit field, so a well-formed
// response fills at most 10000 + 99 entries of one kind; intensity responses carry two
// values per step. Whatever a damaged or hostile response (a grouping of 99 over thousands
// of values) adds beyond it is dropped instead of growing the vector without limit.
constexpr std::size_t kMaxRangeValues = 2 * (10000 + 99);

// What receiveCaptureData made of one range-data response.
enum ReceiveResult {
  NoReply = 0,           // nothing, an invalid echo, or a "QT" echo
  GxReply = 2,           // a GD or GS scan
  MxReply = 4,           // an MD or MS scan
  MeReply = 6,           // an ME scan
  MxAcknowledge = 7,     // an accepted MD or MS request; no scan in it
  ChecksumMismatch = 8,  // a line failed its checksum, or the echo was none of the above
};

// How the last range-data response went, line by line: what a caller needs to say what is
// wrong with a response the result code alone calls bad (which line failed its checksum,
// whether the echo was the trouble, how many values came of how many asked for).
struct RangeReception {
  int result = NoReply;        // what receiveCaptureData returned
  int lines = 0;               // lines read, the echo counted, the closing empty line not
  bool closed = false;         // the empty line that closes a response was read
  bool unknown_echo = false;   // the first line was no range-data or "QT" echo (result 8)
  bool invalid_echo = false;   // a range-data echo of the wrong length (result 0)
  int checksum_line = -1;      // the line (0 is the echo) that failed its checksum; -1 none
  int status = -1;             // a status line's two digits; -1 when absent or malformed
  bool has_timestamp = false;  // a time-stamp line passed its checksum
  // The echo's fields; -1 without a valid range-data echo (scan_count also for GD, GS).
  int first_step = -1;
  int last_step = -1;
  int group = -1;
  int scan_count = -1;
  int values = 0;           // values decoded, each counted once, before grouping repeats it
  int expected_values = 0;  // values the echo asks for: one per group of steps
  int partial = 0;          // characters left at the end that make no whole value
  // The line that failed (checksum_line) did so for a character outside the code, 0x30 to
  // 0x6F, although its checksum holds: damaged as a wrong checksum is.
  bool outside_code = false;
  // A field of the echo holds a character other than a digit; the field was read up to it.
  bool garbled_fields = false;
};

}  // namespace lumo
