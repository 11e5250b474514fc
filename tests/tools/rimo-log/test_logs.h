#pragma once

// Logs made with the encoder for the tests of rimo-log, with what went into them: each
// scan's time stamp and its readings by step as the controller decodes them, each block's
// first line in the file, and the lines of the damage put in on purpose.

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "encoder/rimo_encoder.h"

struct ExpectedScan {
  long index = 0;
  long timestamp = 0;
  std::vector<long> by_step;  // as decoded: index = step, a grouped value at each of its steps
  long min = 0;               // the distance limits in force
  long max = 0;
  bool damaged = false;  // not decoded: leaves nothing in an export
};

class TestLog {
 public:
  TestLog() : writer_(text_) {}

  // Any block; the line of its first line.
  long block(const std::vector<std::string>& lines) {
    const long first = line_;
    writer_.block(lines);
    line_ += static_cast<long>(lines.size()) + 1;
    return first;
  }

  long parameters(const lumo::SensorParameter& p) {
    parameter_ = p;
    return block(rimo_encoder::parameterResponse(p));
  }

  // A parameter block the controller takes although the checksum character of its DMIN
  // line is wrong; the line of that line in the file.
  long damagedParameters(const lumo::SensorParameter& p) {
    parameter_ = p;
    std::vector<std::string> lines = rimo_encoder::parameterResponse(p);
    char& checksum = lines[3].back();
    checksum = checksum == '0' ? '1' : '0';
    const long at = block(lines) + 3;
    damaged_lines_.push_back(at);
    return at;
  }

  // A scan of values, one per group from echo.first on; returns its first line.
  long scan(const rimo_encoder::RangeEcho& echo, long timestamp, const std::vector<long>& values,
            int status = rimo_encoder::kScanStatus) {
    expect(echo, timestamp, values);
    return block(rimo_encoder::scanResponse(echo, timestamp, values, status));
  }

  // A scan block whose line `broken` (from 0, the echo) is changed after its checksum was
  // made: the controller rejects that line and what follows. The line of that line in the
  // file.
  long brokenScan(const rimo_encoder::RangeEcho& echo, long timestamp,
                  const std::vector<long>& values, std::size_t broken) {
    expect(echo, timestamp, values);
    scans_.back().damaged = true;
    std::vector<std::string> lines = rimo_encoder::scanResponse(echo, timestamp, values);
    lines[broken][0] = lines[broken][0] == '0' ? '1' : '0';
    const long at = block(lines) + static_cast<long>(broken);
    damaged_lines_.push_back(at);
    return at;
  }

  // The lines of the damage put in by brokenScan and damagedParameters.
  const std::vector<long>& damagedLines() const { return damaged_lines_; }

  const std::vector<ExpectedScan>& scans() const { return scans_; }
  std::string text() const { return text_.str(); }

 private:
  void expect(const rimo_encoder::RangeEcho& echo, long timestamp,
              const std::vector<long>& values) {
    ExpectedScan expected;
    expected.index = static_cast<long>(scans_.size());
    expected.timestamp = timestamp;
    expected.by_step.assign(static_cast<std::size_t>(echo.first), 0);
    for (long value : values) {
      for (int i = 0; i < echo.group; ++i) expected.by_step.push_back(value);
    }
    expected.min = parameter_.distanceMin;
    expected.max = parameter_.distanceMax;
    scans_.push_back(expected);
  }

  std::ostringstream text_;
  rimo_encoder::LogWriter writer_;
  long line_ = 1;
  lumo::SensorParameter parameter_ = rimo_encoder::defaultParameter();
  std::vector<ExpectedScan> scans_;
  std::vector<long> damaged_lines_;
};

// Readings of a room-like outline for steps from `first`, one per group, some beyond the
// limits (0 and the limits themselves among them) so that the export must leave them out.
inline std::vector<long> roomValues(int count, int offset, long largest = 5600) {
  std::vector<long> values;
  for (int i = 0; i < count; ++i) {
    long value = 300 + (i * 37 + offset * 11) % 5000;
    if (i % 50 == 7) value = 0;
    if (i % 50 == 13) value = 20;    // the default minimum: dropped
    if (i % 50 == 17) value = 5600;  // the default maximum: dropped
    if (i % 50 == 19) value = 19;    // below the minimum
    values.push_back(value > largest ? largest : value);
  }
  return values;
}
