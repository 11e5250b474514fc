#include <lumo/protocol/parameter_response.h>

#include <algorithm>
#include <climits>

#include <lumo/protocol/encoding.h>
#include "encoding_p.h"
#include "parameter_lines_p.h"

namespace lumo {

const char* const kParameterKeys[kParameterLines] = {"MODL", "DMIN", "DMAX", "ARES",
                                                     "AMIN", "AMAX", "AFRT", "SCAN"};

namespace {

constexpr std::size_t kStatusLength = 3;
constexpr std::size_t kModelLine = 2;  // in the response, after the echo and the status

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The model is free text of the sensor's maker, in ASCII.
bool isPrintableText(const char* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] < 0x20 || text[i] > 0x7e) return false;
  }
  return true;
}

bool parameterLineHolds(const std::string& line, bool model) {
  // "KEY:value;c": at least the key, its colon, the semicolon and the checksum.
  if (line.size() < kParameterValueAt + 2 || line[line.size() - 2] != ';') return false;
  const int covered = static_cast<int>(line.size()) - 2;
  if (checksumCharacter(line.data(), covered) != line.back()) return false;
  if (!model) return isCodeText(line.data(), covered + 1);
  return isCodeText(line.data(), kParameterValueAt) &&
         isPrintableText(line.data() + kParameterValueAt, line.size() - kParameterValueAt - 2);
}

}  // namespace

bool parameterNumber(const std::string& line, int& value) {
  const std::size_t end = std::min(line.find(';', kParameterValueAt), line.size());
  std::size_t at = kParameterValueAt;
  const bool negative = at < end && line[at] == '-';
  if (negative) ++at;
  if (at >= end) return false;
  long long number = 0;
  for (; at < end; ++at) {
    if (!isDigit(line[at])) return false;
    if (number <= INT_MAX) number = number * 10 + (line[at] - '0');
  }
  if (negative) number = -number;
  value = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, number)));
  return true;
}

std::string modelText(const std::string& line) {
  std::string model = line.substr(kParameterValueAt);
  if (line.size() > kParameterValueAt + 2) model.resize(model.size() - 2);
  return model;
}

int firstDamagedParameterLine(const std::vector<std::string>& response) {
  for (std::size_t i = 1; i < response.size(); ++i) {
    const std::string& line = response[i];
    const bool holds = i == 1 ? line.size() == kStatusLength &&
                                    lineHolds(line.data(), static_cast<int>(kStatusLength))
                              : parameterLineHolds(line, i == kModelLine);
    if (!holds) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace lumo
