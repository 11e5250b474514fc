// A scan as a sensor_msgs/LaserScan: the view's rule for which readings count, REP 117's
// infinities and NaNs for those it drops, angles, timing and limits from the parameters.

#include "laser_scan/laser_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "encoder/rimo_encoder.h"

namespace {

using rimo_laser_scan::LaserScan;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kTwoPi = 6.283185307179586;

enum class Expect { kRange, kInfinity, kNaN };

struct ReadingCase {
  const char* name;
  long distance;
  Expect expect;
};

void PrintTo(const ReadingCase& row, std::ostream* out) { *out << row.name; }

// The player's parameters: 20 to 5600 mm.
const ReadingCase kReadings[] = {
    {"Kept", 2299, Expect::kRange},
    {"JustAboveTheMinimum", 21, Expect::kRange},
    {"JustBelowTheMaximum", 5599, Expect::kRange},
    {"AtTheMinimum", 20, Expect::kNaN},
    {"AnErrorCode", 19, Expect::kNaN},
    {"Zero", 0, Expect::kNaN},
    {"AtTheMaximum", 5600, Expect::kInfinity},
    {"BeyondTheMaximum", 6000, Expect::kInfinity},
};

class Readings : public testing::TestWithParam<ReadingCase> {};

TEST_P(Readings, AreRangesOnlyWhereTheViewKeepsThem) {
  const lumo::ScanGeometry geometry(rimo_encoder::defaultParameter());
  const float range = rimo_laser_scan::rangeOf(geometry, 384, GetParam().distance);
  switch (GetParam().expect) {
    case Expect::kRange:
      EXPECT_EQ(range, static_cast<float>(static_cast<double>(GetParam().distance) / 1000.0));
      EXPECT_TRUE(geometry.keeps(GetParam().distance));
      break;
    case Expect::kInfinity:
      EXPECT_EQ(range, kInf);
      break;
    case Expect::kNaN:
      EXPECT_TRUE(std::isnan(range)) << range;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(LaserScan, Readings, testing::ValuesIn(kReadings),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(LaserScan, AStepWithoutDirectionHasNoRange) {
  lumo::SensorParameter parameter = rimo_encoder::defaultParameter();
  parameter.areaResolution = 0;
  EXPECT_TRUE(std::isnan(rimo_laser_scan::rangeOf(lumo::ScanGeometry(parameter), 384, 2299)));
}

// A scan of steps 44 to 725: 0 before the first step, as the controller decodes it.
std::vector<long> decodedScan(long first_value) {
  std::vector<long> data(44, 0);
  for (long step = 44; step <= 725; ++step) data.push_back(first_value + step);
  return data;
}

TEST(LaserScan, HoldsEveryStepOfTheScanWithTheParametersGeometry) {
  const lumo::SensorParameter parameter = rimo_encoder::defaultParameter();
  LaserScan scan;
  scan.seq = 7;
  scan.frame_id = "front";
  scan.stamp = {12, 34};
  rimo_laser_scan::fill(parameter, decodedScan(1000), 44, 725, scan);

  EXPECT_EQ(scan.seq, 7u) << "left as it was";
  EXPECT_EQ(scan.frame_id, "front");
  EXPECT_EQ(scan.stamp.sec, 12u);
  ASSERT_EQ(scan.ranges.size(), 682u);
  EXPECT_EQ(scan.ranges.front(), 1.044f);
  EXPECT_EQ(scan.ranges.back(), 1.725f);
  const lumo::ScanGeometry geometry(parameter);
  EXPECT_EQ(scan.angle_min, static_cast<float>(geometry.angleOf(44)));
  EXPECT_EQ(scan.angle_max, static_cast<float>(geometry.angleOf(725)));
  EXPECT_LT(scan.angle_min, 0) << "the first step is to the right: clockwise of the front";
  EXPECT_EQ(scan.angle_increment, static_cast<float>(kTwoPi / 1024));
  EXPECT_NEAR(scan.angle_min + 681 * scan.angle_increment, scan.angle_max, 1e-5);
  // 600 rpm: a turn in 0.1 s, shared by its 1024 steps.
  EXPECT_EQ(scan.scan_time, 0.1f);
  EXPECT_EQ(scan.time_increment, static_cast<float>(0.1 / 1024));
  EXPECT_EQ(scan.range_min, 0.02f);
  EXPECT_EQ(scan.range_max, 5.6f);
}

TEST(LaserScan, TakesTheLimitsInForce) {
  lumo::SensorParameter narrowed = rimo_encoder::defaultParameter();
  narrowed.distanceMin = 100;
  narrowed.distanceMax = 4000;
  narrowed.scanRpm = 1200;
  std::vector<long> data(44, 0);
  data.resize(726, 4500);
  data[100] = 50;
  data[200] = 3000;
  LaserScan scan;
  rimo_laser_scan::fill(narrowed, data, 44, 725, scan);
  EXPECT_EQ(scan.range_min, 0.1f);
  EXPECT_EQ(scan.range_max, 4.0f);
  EXPECT_EQ(scan.scan_time, 0.05f);
  EXPECT_EQ(scan.ranges[200 - 44], 3.0f);
  EXPECT_TRUE(std::isnan(scan.ranges[100 - 44])) << "below the new minimum";
  EXPECT_EQ(scan.ranges[300 - 44], kInf) << "beyond the new maximum";
}

TEST(LaserScan, AScanCutShortHasNoReadingsWhereItEnds) {
  std::vector<long> data = decodedScan(1000);
  data.resize(300);
  LaserScan scan;
  scan.ranges.assign(5, 1.0f);
  rimo_laser_scan::fill(rimo_encoder::defaultParameter(), data, 44, 725, scan);
  ASSERT_EQ(scan.ranges.size(), 682u) << "every step of the echo, the earlier ranges replaced";
  EXPECT_EQ(scan.ranges[299 - 44], 1.299f);
  for (int step = 300; step <= 725; ++step) {
    EXPECT_TRUE(std::isnan(scan.ranges[static_cast<std::size_t>(step - 44)])) << step;
  }
}

// Steps 44 to 725 in groups of 3: the last of the 228 groups decodes into steps 725 to 727,
// which the view draws.
TEST(LaserScan, AGroupRunningPastTheEchosEndIsHeldWhole) {
  std::vector<long> data(44, 0);
  for (long group = 0; group < 228; ++group) data.insert(data.end(), 3, 500 + group);
  LaserScan scan;
  const lumo::SensorParameter parameter = rimo_encoder::defaultParameter();
  rimo_laser_scan::fill(parameter, data, 44, 725, scan);
  ASSERT_EQ(scan.ranges.size(), 684u);
  EXPECT_EQ(scan.ranges.back(), 0.727f);
  EXPECT_EQ(scan.angle_max, static_cast<float>(lumo::ScanGeometry(parameter).angleOf(727)));
}

TEST(LaserScan, StampsHoldTheTimesOfRos) {
  rimo_laser_scan::Stamp stamp;
  ASSERT_TRUE(rimo_laser_scan::stampOf(1700000000250000001, stamp));
  EXPECT_EQ(stamp.sec, 1700000000u);
  EXPECT_EQ(stamp.nsec, 250000001u);
  ASSERT_TRUE(rimo_laser_scan::stampOf(rimo_laser_scan::kLastStampNsec, stamp));
  EXPECT_EQ(stamp.sec, 4294967295u);
  EXPECT_EQ(stamp.nsec, 999999999u);
  EXPECT_FALSE(rimo_laser_scan::stampOf(rimo_laser_scan::kLastStampNsec + 1, stamp));
  EXPECT_FALSE(rimo_laser_scan::stampOf(-1, stamp));
}

}  // namespace
