/*
 * Turns option texts into numbers under stricter rules than the C conversions they end in. Each
 * parser checks the form first, converts, checks the range and writes the result only on success,
 * so a refused text leaves the caller's value as it was. The bounds on digits keep the conversions
 * from overflowing.
 */
#include "option_values.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace rimo_record {

using rimo_status::Status;

namespace {

// The cast matters: isdigit() is undefined for negative values, which a plain char can hold.
bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char ch : text) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

// The number of a unit's name: 1024 to the power of its place, 0 for no unit known.
std::uint64_t unitBytes(std::string unit) {
  for (char& ch : unit) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (unit.empty() || unit == "b") return 1;
  const std::string prefixes = "kmg";
  const std::size_t place = prefixes.find(unit[0]);
  const std::string rest = unit.substr(1);
  if (place == std::string::npos || !(rest.empty() || rest == "b" || rest == "ib")) return 0;
  // "k" is at place 0 and gives 1 << 10 = 1024; "GiB" is at place 2 and gives 1 << 30.
  return std::uint64_t{1} << (10 * (place + 1));
}

}  // namespace

Status wholeNumber(const std::string& text, long least, const char* what, long& value) {
  const Status why = Status::usage(std::string("is no ") + what + " (a whole number from " +
                                   std::to_string(least) + ", in digits: 1000)");
  // Ten digits are enough for INT_MAX and still fit a long long; leading zeros count towards them.
  if (!allDigits(text) || text.size() > 10) return why;
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  if (number < least || number > INT_MAX) return why;
  value = static_cast<long>(number);
  return Status();
}

Status seconds(const std::string& text, double& value) {
  const Status why = Status::usage("is no time (seconds above 0, in decimals: 90 or 1.5)");
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // "5." and ".5" pass, while a lone "." has no digits on either side and is refused.
  const bool decimal = (whole.empty() || allDigits(whole)) &&
                       (fraction.empty() || allDigits(fraction)) &&
                       !(whole.empty() && fraction.empty()) && whole.size() <= 9;
  if (!decimal) return why;
  const double number = std::strtod(text.c_str(), nullptr);
  if (!(number > 0)) return why;
  value = number;
  return Status();
}

Status byteSize(const std::string& text, std::uint64_t& value) {
  const Status why = Status::usage(
      "is no size (a whole number of bytes, or of KiB, MiB or GiB with k, M or G: 500M)");
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
    ++digits;
  }
  const std::uint64_t unit = unitBytes(text.substr(digits));
  if (digits == 0 || digits > 12 || unit == 0) return why;
  const std::uint64_t number = std::strtoull(text.substr(0, digits).c_str(), nullptr, 10);
  // Dividing first avoids overflow in the product: with G the largest number accepted is
  // 17179869183.
  if (number == 0 || number > UINT64_MAX / unit) return why;
  value = number * unit;
  return Status();
}

}  // namespace rimo_record
