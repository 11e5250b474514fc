/*
 * Builds sensor responses in layers: numbers become 6-bit characters, those are cut into
 * checksummed lines, and the lines are gathered behind an echo and a status line. The echo decides
 * both the request text and the characters per value, so one RangeEcho must serve a whole
 * response. Everything up to wire and LogWriter works on lines without ends; those two add the
 * ends and the closing empty line. Only LogWriter holds state, a reference to its stream.
 */
#include "encoder/rimo_encoder.h"

#include <cstdio>

namespace rimo_encoder {

// Filled from the right, because the low bits come off first: 1234 in width 3 gives 18, 19, 0 and
// so "0CB".
std::string encode(long value, int width) {
  std::string text(width, '0');
  for (int i = width - 1; i >= 0; --i) {
    text[i] = static_cast<char>((value & 0x3f) + 0x30);
    value >>= 6;
  }
  return text;
}

// For "00" the sum is 96, its low 6 bits are 32, and 32 + 0x30 is 'P'.
char checksum(const std::string& text) {
  unsigned sum = 0;
  for (unsigned char ch : text) sum += ch;
  return static_cast<char>((sum & 0x3f) + 0x30);
}

std::string withChecksum(const std::string& text) { return text + checksum(text); }

std::string statusLine(int status) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(status) & 0xffu);
  return withChecksum(text);
}

// width is also the loop's step, so it must be above 0. The last line may be shorter: 2046
// characters give 31 lines of 64 and one of 62. Empty input gives no lines.
std::vector<std::string> dataLines(const std::string& encoded, int width) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < encoded.size(); at += width) {
    lines.push_back(withChecksum(encoded.substr(at, width)));
  }
  return lines;
}

RangeEcho rangeEcho(const std::string& command, int first, int last, int group, int remaining) {
  RangeEcho echo;
  echo.command = command;
  echo.first = first;
  echo.last = last;
  echo.group = group;
  echo.remaining = remaining;
  return echo;
}

// The field widths are minimums, so a larger number lengthens the echo.
std::string echoText(const RangeEcho& echo) {
  char text[32];
  if (echo.command[0] == 'G') {
    std::snprintf(text, sizeof text, "%s%04d%04d%02d", echo.command.c_str(), echo.first, echo.last,
                  echo.group);
  } else {
    std::snprintf(text, sizeof text, "%s%04d%04d%02d%01d%02d", echo.command.c_str(), echo.first,
                  echo.last, echo.group, echo.skip, echo.remaining);
  }
  return text;
}

int valueWidth(const RangeEcho& echo) {
  return (echo.command == "ME" || echo.command[1] == 'D') ? 3 : 2;
}

std::vector<std::string> scanResponse(const RangeEcho& echo, long timestamp,
                                      const std::vector<long>& values, int status) {
  std::vector<std::string> lines{echoText(echo), statusLine(status),
                                 withChecksum(encode(timestamp, 4))};
  // Values are joined before cutting: at width 3, 21 values fill 63 characters and the 22nd starts
  // on the same line.
  std::string encoded;
  const int width = valueWidth(echo);
  encoded.reserve(values.size() * width);
  for (long value : values) encoded += encode(value, width);
  for (auto& line : dataLines(encoded)) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> acknowledge(const RangeEcho& echo) {
  return {echoText(echo), statusLine(0)};
}

std::vector<std::string> simpleResponse(const std::string& echo, int status) {
  return {echo, statusLine(status)};
}

namespace {
// The checksum follows the semicolon but does not cover it.
std::string parameterLine(const std::string& key, const std::string& value) {
  const std::string text = key + ":" + value;
  return text + ";" + checksum(text);
}
}  // namespace

std::vector<std::string> parameterResponse(const lumo::SensorParameter& p) {
  return {"PP",
          statusLine(0),
          parameterLine("MODL", p.model),
          parameterLine("DMIN", std::to_string(p.distanceMin)),
          parameterLine("DMAX", std::to_string(p.distanceMax)),
          parameterLine("ARES", std::to_string(p.areaResolution)),
          parameterLine("AMIN", std::to_string(p.areaMin)),
          parameterLine("AMAX", std::to_string(p.areaMax)),
          parameterLine("AFRT", std::to_string(p.areaFront)),
          parameterLine("SCAN", std::to_string(p.scanRpm))};
}

lumo::SensorParameter defaultParameter() {
  lumo::SensorParameter p;
  p.model = "DAX-17KQ(Velmar Systems Co.,Ltd.)";
  p.distanceMin = 20;
  p.distanceMax = 5600;
  p.areaResolution = 1024;
  p.areaMin = 44;
  p.areaMax = 725;
  p.areaFront = 384;
  p.scanRpm = 600;
  return p;
}

std::string wire(const std::vector<std::string>& lines, char eol) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += eol;
  }
  text += eol;
  return text;
}

// The stream is not owned and must outlive the writer.
LogWriter::LogWriter(std::ostream& out) : out_(out) {}

void LogWriter::block(const std::vector<std::string>& lines) {
  for (const auto& line : lines) out_ << line << '\n';
  out_ << '\n';
}

}  // namespace rimo_encoder
