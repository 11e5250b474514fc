/*
 * Reads a time range from text and decides scan by scan whether it is chosen. parseTimeRange()
 * fills a TimeRange in which a negative end stands for an open one. ScanSelection::next() puts
 * each stamp on an unwrapped clock and measures it from the first timed scan. That clock and
 * origin build up from call to call, so the scans must come in log order, unwanted ones included.
 */
#include "scan_time.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace rimo_log {

namespace {

// A non-negative finite number of seconds; false for anything else.
bool seconds(const std::string& text, double& value) {
  // strtod() alone would also take signs, exponents and "inf"; with only digits and points let
  // through, the end check below still refuses "1.2.3".
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(value);
}

std::string secondsText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

rimo_status::Status parseTimeRange(const std::string& text, TimeRange& range) {
  const rimo_status::Status why = rimo_status::Status::usage(
      "is no time range (FROM:TO, FROM: or :TO, in seconds from the first scan)");
  const auto colon = text.find(':');
  if (colon == std::string::npos) return why;
  const std::string from = text.substr(0, colon);
  const std::string to = text.substr(colon + 1);
  range = TimeRange();
  if (from.empty() && to.empty()) return why;
  if (!from.empty() && !seconds(from, range.from)) return why;
  if (!to.empty() && !seconds(to, range.to)) return why;
  if (!to.empty() && range.to < range.from)
    return rimo_status::Status::usage("ends before it begins");
  return rimo_status::Status();
}

bool ScanSelection::next(long index, long stamp) {
  placed_ = -1;
  if (stamp >= 0) {
    clock_.add(stamp);
    placed_ = clock_.unwrapped();
  }
  if (placed_ >= 0 && first_ < 0) first_ = placed_;
  // Tested only after the clock and origin are updated, so scans before the index range still set
  // where second 0 lies.
  if (!scans_.contains(index)) return false;
  if (!time_) return true;
  if (placed_ < 0) return false;
  const double at = static_cast<double>(placed_ - first_) / 1000.0;
  // Stamps are milliseconds: an origin of 5000 and a scan at 6500 give 1.5.
  return at >= time_->from && (time_->to < 0 || at <= time_->to);
}

std::string ScanSelection::text() const {
  if (time_) {
    return "the time range " + secondsText(time_->from) + " s to " +
           (time_->to >= 0 ? secondsText(time_->to) + " s" : "the end");
  }
  return std::to_string(scans_.first) + ":" + (scans_.last >= 0 ? std::to_string(scans_.last) : "");
}

}  // namespace rimo_log
