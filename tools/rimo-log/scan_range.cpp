/*
 * Turns command-line text into scan ranges and numbered file names, and measures progress through
 * a range. Both ends belong to a range, and a negative last leaves it open. FramePattern::name
 * only joins what parse stored, so parse has to succeed first.
 */
#include "scan_range.h"

#include <cerrno>
#include <cstdlib>

namespace rimo_log {

namespace {

constexpr int kWidestNumber = 20;

// A whole non-negative decimal number; false for anything else.
bool index(const std::string& text, long& value) {
  // Checked before strtol, which would also take signs, leading spaces and trailing text.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // strtol sets errno on overflow but does not clear it on success.
  errno = 0;
  value = std::strtol(text.c_str(), nullptr, 10);
  return errno == 0;
}

}  // namespace

// An error may leave range partly changed; only an ok status makes it usable.
rimo_status::Status parseScanRange(const std::string& text, ScanRange& range) {
  const rimo_status::Status no_range = rimo_status::Status::usage(
      "is no scan range (FIRST:LAST, FIRST:, :LAST or N, counted from 0)");
  const auto colon = text.find(':');
  if (colon == std::string::npos) {
    if (!index(text, range.first)) return no_range;
    range.last = range.first;
    return rimo_status::Status();
  }
  const std::string first = text.substr(0, colon);
  const std::string last = text.substr(colon + 1);
  // The defaults stand in for an empty side: ":9" becomes 0 to 9, "5:" becomes 5 to -1.
  range = ScanRange();
  if (first.empty() && last.empty()) return no_range;
  if (!first.empty() && !index(first, range.first)) return no_range;
  if (!last.empty() && !index(last, range.last)) return no_range;
  if (range.last >= 0 && range.last < range.first) {
    return rimo_status::Status::usage("ends before it begins");
  }
  return rimo_status::Status();
}

namespace {

// "3", "5:9", "5:".
std::string numbers(const ScanRange& range) {
  if (range.first == range.last) return std::to_string(range.first);
  return std::to_string(range.first) + ":" + (range.last >= 0 ? std::to_string(range.last) : "");
}

}  // namespace

std::string ScanRange::text() const {
  return (first == last ? "scan " : "scans ") + numbers(*this);
}

std::optional<std::string> ScanRange::beyond(long last_index) const {
  const std::string end = ": the last is scan " + std::to_string(last_index);
  if (last_index < first && last < 0)
    return "no scans from scan " + std::to_string(first) + " on" + end;
  if (last_index < first)
    return (first == last ? "no scan " : "no scans in ") + numbers(*this) + end;
  if (last >= 0 && last_index < last) return text() + " run past the end" + end;
  return std::nullopt;
}

std::uint64_t RangeProgress::total(std::uint64_t lines) const {
  return byScans() ? static_cast<std::uint64_t>(range_->last - range_->first + 1) : lines;
}

std::uint64_t RangeProgress::done(long scan_index, long line) const {
  if (!byScans()) return static_cast<std::uint64_t>(line);
  // For 5:9, scan 5 gives 1 and scan 9 gives 5, which equals the total. Scan 3 gives -1, which
  // must become 0 before the cast, as unsigned it would be huge.
  const long in_range = scan_index - range_->first + 1;
  return in_range < 0 ? 0 : static_cast<std::uint64_t>(in_range);
}

rimo_status::Status FramePattern::parse(const std::string& pattern) {
  using rimo_status::Status;
  before_.clear();
  after_.clear();
  int conversions = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Text goes to before_ until the number is met, then to after_.
    std::string& part = conversions == 0 ? before_ : after_;
    if (pattern[i] != '%') {
      part += pattern[i];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      part += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // Zeros are skipped here so that they don't count as width digits: "%04d" leaves "4" as the
    // width and sets zeros_.
    zeros_ = j < pattern.size() && pattern[j] == '0';
    while (j < pattern.size() && pattern[j] == '0') ++j;  // printf takes each as the flag
    const std::size_t digits = j;
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') ++j;
    if (j >= pattern.size() || pattern[j] != 'd') {
      return Status::usage("holds a conversion other than %d, %Nd or %0Nd");
    }
    // Compared as text first: a width of many digits is no int.
    const std::string width = pattern.substr(digits, j - digits);
    // The length test comes first, so atoi sees two digits at most; "%20d" passes and "%21d" is
    // refused.
    if (width.size() > 2 ||
        (width_ = width.empty() ? 0 : std::atoi(width.c_str())) > kWidestNumber) {
      return Status::usage("asks for a number wider than 20 digits");
    }
    if (++conversions > 1) return Status::usage("holds more than one number");
    // Leaves i on the 'd'; the loop's own step moves past it.
    i = j;
  }
  if (conversions == 0) return Status::usage("holds no number (%d, %Nd or %0Nd)");
  return Status();
}

std::string FramePattern::name(long n) const {
  std::string digits = std::to_string(n);
  // The width pads but never cuts: with "f-%04d.png", 7 gives "f-0007.png" and 12345 gives
  // "f-12345.png".
  if (digits.size() < static_cast<std::size_t>(width_)) {
    digits.insert(0, static_cast<std::size_t>(width_) - digits.size(), zeros_ ? '0' : ' ');
  }
  return before_ + digits + after_;
}

}  // namespace rimo_log
