#pragma once

// The parameter lines of a "PP" response, read by the handler and checked for callers that
// must tell a damaged block from an intact one.

#include <string>

namespace lumo {

constexpr int kParameterLines = 8;
constexpr int kParameterValueAt = 5;  // after the key and its colon, "DMIN:"

// The keys in the order the lines come; the handler takes the lines by position.
extern const char* const kParameterKeys[kParameterLines];

// The decimal number that is the value of a parameter line ("DMIN:20;4" gives 20): digits,
// a minus sign before them at most, up to the semicolon. False for anything else (a bit
// flipped in "DMAX:5000" gives "DMAX:u000"); a number beyond an int saturates.
bool parameterNumber(const std::string& line, int& value);

// The model's text: what stands between the key and the semicolon before the checksum.
std::string modelText(const std::string& line);

}  // namespace lumo
