/*
 * Gives each scan of a log its time in nanoseconds from the first one, and converts a start time
 * between text and nanoseconds. Stamped scans follow the sensor's clock, the others the spacing
 * seen so far, so place must be called for every scan in log order.
 */
#include "bag_timeline.h"

#include <cstdio>
#include <ctime>

#include "laser_scan/laser_scan.h"

namespace rimo_log {

namespace {

constexpr std::int64_t kNsecPerMsec = 1000000;
constexpr std::int64_t kNsecPerSec = 1000000000;
constexpr std::size_t kMostDecimals = 9;

}  // namespace

std::int64_t BagTimeline::after(std::int64_t previous, std::int64_t period_ns) const {
  return previous + (spacing_ >= 0 ? spacing_ : period_ns);
}

std::int64_t BagTimeline::place(bool stamped, long stamp_ms, std::int64_t period_ns) {
  std::int64_t at = 0;
  if (!stamped || !stamped_before_) at = first_ ? 0 : after(last_, period_ns);
  if (stamped) {
    clock_.add(stamp_ms);
    if (!stamped_before_) {
      stamped_before_ = true;
      first_stamp_ = clock_.unwrapped();
      // Scans without stamps may come first: the first stamped one then follows them, and later
      // stamps count from there, not from 0.
      origin_ = at;
    } else {
      at = origin_ + (clock_.unwrapped() - first_stamp_) * kNsecPerMsec;
      // A step back in time says nothing of the usual spacing.
      const std::int64_t step = at - last_stamped_;
      // The step is shared among the scans since the last stamp. Stamps 100 and 160 ms with one
      // unstamped scan between give 60 / 2 = 30 ms.
      if (step >= 0) spacing_ = step / (unstamped_since_ + 1);
    }
    last_stamped_ = at;
    unstamped_since_ = 0;
  } else {
    ++unstamped_since_;
  }
  first_ = false;
  last_ = at;
  return at;
}

rimo_status::Status parseStartTime(const std::string& text, std::int64_t& nsec) {
  const rimo_status::Status why =
      rimo_status::Status::usage("is no start time (seconds since 1970, e.g. 1700000000.25)");
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  auto digits = [](const std::string& part) {
    return part.find_first_not_of("0123456789") == std::string::npos;
  };
  // The digit test passes an empty part, so "5." and ".5" are refused by the tests for emptiness.
  // Signs and spaces fail as non-digits, and nsec stays untouched.
  if (whole.empty() || whole.size() > 10 || !digits(whole) || !digits(fraction) ||
      fraction.size() > kMostDecimals || (point != std::string::npos && fraction.empty())) {
    return why;
  }
  const std::int64_t seconds = std::stoll(whole);
  std::int64_t part = fraction.empty() ? 0 : std::stoll(fraction);
  // Scales the fraction to nanoseconds: "25" is multiplied by ten seven times, giving 250000000.
  for (std::size_t i = fraction.size(); i < kMostDecimals; ++i) part *= 10;
  const std::int64_t value = seconds * kNsecPerSec + part;
  if (value > rimo_laser_scan::kLastStampNsec) return why;
  nsec = value;
  return rimo_status::Status();
}

std::string startTimeText(std::int64_t nsec) {
  const std::time_t seconds = static_cast<std::time_t>(nsec / kNsecPerSec);
  std::tm utc{};
  char date[32] = "?";
  if (::gmtime_r(&seconds, &utc) != nullptr) {
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &utc);
  }
  char text[80];
  std::snprintf(text, sizeof text, "%lld.%09lld (%s UTC)", static_cast<long long>(seconds),
                static_cast<long long>(nsec % kNsecPerSec), date);
  return text;
}

}  // namespace rimo_log
