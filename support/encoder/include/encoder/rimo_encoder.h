#pragma once

// Writes RIMO 2.0 responses and log files: the encoder the tests, the simulated sensor,
// the benchmarks and the fuzzers' starting corpora share. Responses are vectors of lines
// without line ends, in the order the sensor sends them, without the closing empty line.

#include <ostream>
#include <string>
#include <vector>

#include <lumo/protocol/sensor_parameter.h>

namespace rimo_encoder {

// value in `width` characters of 6 bits each (character = bits + 0x30), most significant
// first. Bits above width * 6 are dropped.
std::string encode(long value, int width);

// The checksum character of text: the low 6 bits of the byte sum, plus 0x30.
char checksum(const std::string& text);

// text followed by its checksum character.
std::string withChecksum(const std::string& text);

// A status line as the protocol reads it: the status (0 to 255; higher bits are dropped) in
// two hexadecimal digits and their checksum. 0 gives "00P", 14 gives "0E" and its
// checksum, 0x99 (the status of a scan in a stream) gives "99b".
std::string statusLine(int status);

// The status of a scan that a continuous request delivers, status line "99b".
constexpr int kScanStatus = 0x99;

// Splits encoded values into data lines of at most `width` characters, each followed by
// its checksum character. Values may be split across two lines, as a sensor does.
std::vector<std::string> dataLines(const std::string& encoded, int width = 64);

// One range request as the sensor echoes it.
struct RangeEcho {
  std::string command = "GD";  // "GD", "GS", "MD", "MS" or "ME"
  int first = 44;
  int last = 725;
  int group = 1;
  int skip = 0;       // MD, MS, ME only
  int remaining = 0;  // MD, MS, ME only: the scan count field
};

// A request of the given kind and range; skip 0.
RangeEcho rangeEcho(const std::string& command, int first = 44, int last = 725, int group = 1,
                    int remaining = 0);

// "GD0044072501" or "MD0044072501099": the echo text of a range request.
std::string echoText(const RangeEcho& echo);

// Characters per value the echo implies: 3 for "GD", "MD" and "ME", 2 otherwise.
int valueWidth(const RangeEcho& echo);

// A complete scan response: echo, status line, time-stamp line, data lines. values are the
// readings from echo.first on, one per group. The default status is that of a scan in a
// stream; a sensor answers a single-shot request with status 0.
std::vector<std::string> scanResponse(const RangeEcho& echo, long timestamp,
                                      const std::vector<long>& values, int status = kScanStatus);

// The acknowledgement of a continuous request: echo and status line "00P".
std::vector<std::string> acknowledge(const RangeEcho& echo);

// Echo and status line of a command without payload, e.g. {"BM", "00P"}.
std::vector<std::string> simpleResponse(const std::string& echo, int status = 0);

// The "PP" response for the given parameters (keys MODL, DMIN, ..., SCAN).
std::vector<std::string> parameterResponse(const lumo::SensorParameter& parameter);

// The parameters the player starts with: DAX-17KQ, 20..5600 mm, 1024/44/725/384, 600 rpm.
lumo::SensorParameter defaultParameter();

// The lines joined as the wire carries them: each line followed by eol, then one more eol
// for the empty line that closes the response.
std::string wire(const std::vector<std::string>& lines, char eol = '\n');

// Writes a log file: each block's lines with LF, then one empty line.
class LogWriter {
 public:
  explicit LogWriter(std::ostream& out);
  void block(const std::vector<std::string>& lines);

 private:
  std::ostream& out_;
};

}  // namespace rimo_encoder
