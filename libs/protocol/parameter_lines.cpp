/*
 * Turns one parameter line into a number or the model's text, and separately finds the first
 * damaged line of a whole response. The two jobs share no calls: parameterNumber and modelText cut
 * by position and never look at the key or checksum, so a caller that needs intact values runs
 * firstDamagedParameterLine too.
 */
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

bool parameterLineHolds(const std::string& line, bool model) {
  // "KEY:value;c": at least the key, its colon, the semicolon and the checksum.
  if (line.size() < kParameterValueAt + 2 || line[line.size() - 2] != ';') return false;
  // In "DMIN:20;4" this is 7: the sum of "DMIN:20" is 452, 4 modulo 64, which gives '4'.
  const int covered = static_cast<int>(line.size()) - 2;
  if (checksumCharacter(line.data(), covered) != line.back()) return false;
  // The model is the maker's free text: only its key is made of code characters.
  return isCodeText(line.data(), model ? kParameterValueAt : covered + 1);
}

}  // namespace

bool parameterNumber(const std::string& line, int& value) {
  // Without a semicolon find gives npos, and min makes the line's end the limit.
  const std::size_t end = std::min(line.find(';', kParameterValueAt), line.size());
  std::size_t at = kParameterValueAt;
  const bool negative = at < end && line[at] == '-';
  if (negative) ++at;
  if (at >= end) return false;
  long long number = 0;
  for (; at < end; ++at) {
    if (!isDigit(line[at])) return false;
    // Past INT_MAX digits are still checked but no longer added, so number cannot overflow:
    // 99999999999 stops at 9999999999 and is clamped below.
    if (number <= INT_MAX) number = number * 10 + (line[at] - '0');
  }
  if (negative) number = -number;
  value = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, number)));
  return true;
}

// The line must have at least kParameterValueAt characters, or substr throws.
std::string modelText(const std::string& line) {
  std::string model = line.substr(kParameterValueAt);
  if (line.size() > kParameterValueAt + 2) model.resize(model.size() - 2);
  return model;
}

int firstDamagedParameterLine(const std::vector<std::string>& response) {
  // An empty response or a lone echo gives -1; absent lines are not counted as damage.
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
