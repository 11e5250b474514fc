// The stamps of live scans: when they arrived, on the sensor's clock.

#include "laser_scan/arrival_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using rimo_laser_scan::ArrivalClock;

constexpr long kWrap = 1L << 24;       // the sensor's time stamps count 24 bits
constexpr std::int64_t kMs = 1000000;  // ns

struct Arrival {
  std::int64_t arrival;  // ns
  long sensor_ms;
  std::int64_t stamp;  // expected, ns
};

struct ArrivalCase {
  const char* name;
  std::vector<Arrival> scans;
};

void PrintTo(const ArrivalCase& row, std::ostream* out) { *out << row.name; }

// The delay may grow by a thousandth of the time passed: 150 ms after the first scan, 0.15 ms.
const ArrivalCase kArrivalCases[] = {
    {"SteadyDelay",
     {{1000 * kMs + 30 * kMs, 0, 1030 * kMs},
      {1130 * kMs, 100, 1130 * kMs},
      {1230 * kMs, 200, 1230 * kMs}}},
    {"ALateScanKeepsTheSpacing",
     {{1030 * kMs, 0, 1030 * kMs},
      {1180 * kMs, 100, 1130 * kMs + 150000},  // 50 ms late
      {1230 * kMs, 200, 1230 * kMs}}},
    {"AQuickerScanShowsASmallerDelay",
     {{1050 * kMs, 0, 1050 * kMs}, {1120 * kMs, 100, 1120 * kMs}, {1220 * kMs, 200, 1220 * kMs}}},
    {"AcrossTheSensorsWrap",
     {{1000 * kMs, kWrap - 100, 1000 * kMs},
      {1100 * kMs, 0, 1100 * kMs},
      {1200 * kMs, 100, 1200 * kMs}}},
    {"ASensorClockThatWentBackStartsAfresh",
     {{1000 * kMs, 5000, 1000 * kMs},
      {1100 * kMs, 5100, 1100 * kMs},
      {1300 * kMs, 40, 1300 * kMs},
      {1400 * kMs, 140, 1400 * kMs}}},
    {"AScanWithoutTimeStampIsStampedWhenItArrived",
     {{1000 * kMs, 0, 1000 * kMs}, {1170 * kMs, -1, 1170 * kMs}, {1200 * kMs, 200, 1200 * kMs}}},
};

class ArrivalStamps : public testing::TestWithParam<ArrivalCase> {};

TEST_P(ArrivalStamps, FollowTheSensorsClockFromTheQuickestArrival) {
  ArrivalClock clock;
  for (const Arrival& scan : GetParam().scans) {
    EXPECT_EQ(clock.stamp(scan.arrival, scan.sensor_ms), scan.stamp) << scan.sensor_ms;
  }
}

INSTANTIATE_TEST_SUITE_P(ArrivalClock, ArrivalStamps, testing::ValuesIn(kArrivalCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ArrivalClock, ASensorConnectedAgainIsMeasuredAfresh) {
  ArrivalClock clock;
  EXPECT_EQ(clock.stamp(1000 * kMs, 500), 1000 * kMs);
  EXPECT_EQ(clock.stamp(1200 * kMs, 600), 1100 * kMs + 200000);
  clock.reset();
  EXPECT_EQ(clock.stamp(5000 * kMs, 700), 5000 * kMs) << "not 1200 ms after the first scan";
}

// Random delays of up to 300 ms on a sensor clock a little slower than the computer's (as a
// crystal may be): every stamp comes at or before its arrival, the stamps never go back, and
// they do not fall behind the quickest arrivals.
TEST(ArrivalClock, StampsNeverLeadTheirArrivalNorFallBehind) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int64_t> delay(0, 300 * kMs);
  ArrivalClock clock;
  std::int64_t previous = 0;
  for (int n = 0; n < 20000; ++n) {
    const long sensor_ms = (n * 100L) % kWrap;
    // 200 parts per million slow: 100.02 ms of the computer's per 100 ms of the sensor's.
    const std::int64_t sent = 5000 * kMs + n * (100 * kMs + 20000);
    const bool quick = n % 50 == 0;
    const std::int64_t arrival = sent + (quick ? 2 * kMs : delay(random));
    const std::int64_t stamp = clock.stamp(arrival, sensor_ms);
    ASSERT_LE(stamp, arrival) << n;
    ASSERT_GE(stamp, previous) << n;
    ASSERT_GE(stamp, sent - 10 * kMs) << n << ": fell behind the sensor's sending";
    previous = stamp;
  }
}

}  // namespace
