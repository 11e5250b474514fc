// lumo::convertToPoints: which readings become points, and where they land.

#include <lumo/sensor/convert_to_points.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <lumo/sensor/scan_geometry.h>
#include "fake_range_sensor.h"

namespace {

using Coordinates = std::vector<std::pair<int, int>>;

// Keeps order and duplicates, so comparing the result with an expected list also checks the order
// in which the points were appended.
Coordinates coordinatesOf(const std::vector<lumo::Point>& points) {
  Coordinates out;
  for (const lumo::Point& p : points) out.emplace_back(p.x, p.y);
  return out;
}

struct ConversionCase {
  const char* name;
  std::vector<long> data;
  std::function<double(int)> direction;
  lumo::Position position;
  Coordinates expected;
  // Stands last so that a row can leave it out. A row whose reading must get past the distance
  // check and fail on its coordinates instead, such as 3000000000, passes a wider bound.
  long max_distance = 5600;
};

std::function<double(int)> constantDirection(double radians) {
  return [radians](int) { return radians; };
}

const lumo::Position kZero{0, 0, lumo::deg(0)};
const lumo::Position kFacingUp{0, 0, lumo::deg(90)};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConversionCase. A failing row is then printed by name instead of as raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, PlacesReadings) {
  const ConversionCase& c = GetParam();
  FakeRangeSensor sensor;
  // BoundsAreExclusive counts on this value: a reading of 20 is dropped and 21 is kept.
  sensor.min_distance = 20;
  sensor.max_distance = c.max_distance;
  sensor.direction = c.direction;
  std::vector<lumo::Point> points;
  lumo::convertToPoints(points, &sensor, c.data, c.position);
  EXPECT_EQ(coordinatesOf(points), c.expected);
}

// Has static storage, so the captureless lambda of the NaNDirectionDropped row can read it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The heading is added to the sensor's direction before the sine and cosine are taken:
// QuarterTurnLeft is 90 + 90 = 180 degrees, so 1000 lands at x = -1000. In
// OffsetAddedAfterTruncating the y product is 999.9998, which truncates to 999 and becomes 998
// with the offset of -1. DirectionByIndex keeps only index 2, whose direction is 2 * 90 = 180
// degrees.
INSTANTIATE_TEST_SUITE_P(
    Readings, ConversionTest,
    testing::Values(
        // The sensor's front points up the view; the cosine's residue truncates to 0.
        ConversionCase{"FrontFacingUp", {1000}, constantDirection(0.0), kFacingUp, {{0, 1000}}},
        ConversionCase{
            "QuarterTurnLeft", {1000}, constantDirection(M_PI / 2), kFacingUp, {{-1000, 0}}},
        ConversionCase{"BoundsAreExclusive",
                       {20, 21, 5599, 5600, 0, -5, 6000},
                       constantDirection(0.0),
                       kZero,
                       {{21, 0}, {5599, 0}}},
        // -707.1 becomes -707, not -708.
        ConversionCase{
            "TruncatesTowardZero", {1000}, constantDirection(3 * M_PI / 4), kZero, {{-707, 707}}},
        // 0.6 truncates to 0 before -1 is added: -1, where truncating the sum would give 0.
        ConversionCase{"OffsetAddedAfterTruncating",
                       {1000},
                       constantDirection(std::acos(0.0006)),
                       lumo::Position{-1, -1, lumo::deg(0)},
                       {{-1, 998}}},
        // Skipped readings still count: the direction comes from the index in data.
        ConversionCase{"DirectionByIndex",
                       {0, 0, 1000},
                       [](int i) { return i * M_PI / 2; },
                       kZero,
                       {{-1000, 0}}},
        ConversionCase{"BeyondInt32Dropped",
                       {3000000000L, 1000},
                       constantDirection(0.0),
                       kZero,
                       {{1000, 0}},
                       LONG_MAX},
        ConversionCase{"OffsetOverflowDropped",
                       {1000},
                       constantDirection(0.0),
                       lumo::Position{INT32_MAX, 0, lumo::deg(0)},
                       {}},
        ConversionCase{"NaNDirectionDropped",
                       {1000, 2000},
                       [](int i) { return i == 0 ? kNaN : 0.0; },
                       kZero,
                       {{2000, 0}}}),
    [](const testing::TestParamInfo<ConversionCase>& instance) { return instance.param.name; });

TEST(ConvertToPoints, AppendsWithoutClearing) {
  FakeRangeSensor sensor;
  sensor.direction = constantDirection(0.0);
  std::vector<lumo::Point> points{lumo::Point{1, 2}};
  // No position is passed, so the points come out unrotated and unshifted, and 500 straight ahead
  // becomes (500, 0).
  lumo::convertToPoints(points, &sensor, {500, 600});
  EXPECT_EQ(coordinatesOf(points), (Coordinates{{1, 2}, {500, 0}, {600, 0}}));
}

TEST(ConvertToPoints, AsksBoundsOnceThenDirectionsOfKeptReadingsInOrder) {
  FakeRangeSensor sensor;
  std::vector<lumo::Point> points;
  // 0 and 20 are not above the lower bound and 5600 is not below the upper one, which leaves
  // indices 1 and 3. Asking for a bound per reading, or for the direction of a dropped reading,
  // would lengthen the call list.
  lumo::convertToPoints(points, &sensor, {0, 500, 20, 700, 5600});
  EXPECT_EQ(sensor.calls, (std::vector<std::string>{"minDistance", "maxDistance", "index2rad(1)",
                                                    "index2rad(3)"}));
}

// Directions are remembered by reading index from one conversion to the next: a scan whose
// directions differ at the same indices, from another sensor or another heading, must not
// get the remembered ones.
TEST(ConvertToPoints, OtherDirectionsAtTheSameIndicesGiveTheirOwnPoints) {
  FakeRangeSensor ahead;
  ahead.direction = constantDirection(0.0);
  FakeRangeSensor left;
  left.direction = constantDirection(M_PI / 2);
  const std::vector<long> data{1000, 2000};
  // The second round starts right after a conversion at a 90 degree heading, so going back to
  // directions used earlier is checked as well.
  for (int round = 0; round < 2; ++round) {
    std::vector<lumo::Point> points;
    lumo::convertToPoints(points, &ahead, data);
    EXPECT_EQ(coordinatesOf(points), (Coordinates{{1000, 0}, {2000, 0}}));
    points.clear();
    lumo::convertToPoints(points, &left, data);
    EXPECT_EQ(coordinatesOf(points), (Coordinates{{0, 1000}, {0, 2000}}));
    points.clear();
    // The sensor's own directions are those of the first conversion; only the heading differs.
    // Comparing the sensor's directions alone would not notice the change.
    lumo::convertToPoints(points, &ahead, data, kFacingUp);
    EXPECT_EQ(coordinatesOf(points), (Coordinates{{0, 1000}, {0, 2000}}));
  }
}

// The conversion as written down: the product truncated, the offset added, int32 or dropped.
Coordinates convertedPlainly(const std::vector<long>& data, const std::vector<double>& directions,
                             const lumo::Position& position, long max_distance) {
  Coordinates out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The 20 has to equal the sensor's min_distance, which the random test leaves at its default.
    if (data[i] <= 20 || data[i] >= max_distance) continue;
    const double theta = directions[i] + position.angle.toRad();
    // The sum is formed in double, so an offset near INT32_MAX cannot overflow before the range is
    // tested.
    const double x = std::trunc(std::cos(theta) * static_cast<double>(data[i])) + position.x;
    const double y = std::trunc(std::sin(theta) * static_cast<double>(data[i])) + position.y;
    // Both comparisons are false for NaN, so a direction that is not a number drops the reading.
    const auto fits = [](double v) { return v >= INT32_MIN && v <= INT32_MAX; };
    // The range is tested before the cast because converting a double outside the int range is
    // undefined.
    if (fits(x) && fits(y)) out.emplace_back(static_cast<int>(x), static_cast<int>(y));
  }
  return out;
}

TEST(ConvertToPoints, AgreesWithThePlainConversionOnRandomScans) {
  // The fixed seed makes each run draw the same scans, so a reported scan number can be
  // reproduced.
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> angle(-10.0, 10.0);
  for (int scan = 0; scan < 50; ++scan) {
    // Some scans repeat the directions of the one before, some do not; the last one has
    // more readings than directions are remembered for.
    std::vector<double> directions(scan == 49 ? 5000 : 800);
    // Scans 2k and 2k + 1 share a seed: 4 and 5 both use 2 and get equal directions. Multiples of
    // 3 draw from the running generator instead, which breaks the repetition.
    std::mt19937_64 same_directions(scan / 2);
    for (double& d : directions) d = angle(scan % 3 == 0 ? random : same_directions);
    std::vector<long> data(directions.size());
    // One scan in five draws readings up to 3999999999, past int32; the others stay below 6000, on
    // both sides of the bounds 20 and 5600.
    for (long& d : data) d = static_cast<long>(random() % (scan % 5 == 0 ? 4000000000UL : 6000));
    // Braced initialisers are evaluated left to right, so the x offset is drawn before the angle.
    // In one scan in seven a y product above 500 overflows int32 and the point must be dropped.
    const lumo::Position position{static_cast<int32_t>(random() % 2001) - 1000,
                                  scan % 7 == 0 ? INT32_MAX - 500 : 0, lumo::rad(angle(random))};
    // Opens the bound in the same scans that have the huge readings; otherwise they would be
    // dropped by distance and never reach the coordinate check.
    const long max_distance = scan % 5 == 0 ? LONG_MAX : 5600;
    FakeRangeSensor sensor;
    sensor.max_distance = max_distance;
    sensor.direction = [&](int i) { return directions[static_cast<std::size_t>(i)]; };
    std::vector<lumo::Point> points;
    lumo::convertToPoints(points, &sensor, data, position);
    ASSERT_EQ(coordinatesOf(points), convertedPlainly(data, directions, position, max_distance))
        << "scan " << scan;
  }
}

// By a geometry, a scan converts to the points pointOf gives its readings one by one, also
// where a position or a limit lies at the edge of the coordinates' range: there a scan whose
// every point has a place is converted without checks, and one that may not with them.
struct EdgeCase {
  const char* name;
  lumo::Position position;
  long min_distance;
  long max_distance;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class GeometryEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(GeometryEdges, AgreesWithPointOfReadingByReading) {
  const EdgeCase& c = GetParam();
  const lumo::ScanGeometry geometry(c.min_distance, c.max_distance, 1024, 384, 768);
  std::mt19937_64 random(5);
  std::vector<long> data(769);
  for (long& d : data) d = static_cast<long>(random() % 8000) - 1000;
  // The limits themselves and their neighbours, and readings far beyond any sensor's reach.
  const long around[] = {c.min_distance, c.min_distance + 1, c.max_distance - 1, c.max_distance};
  for (std::size_t i = 0; i < 4; ++i) data[i] = around[i];
  data[4] = 3000000000L;
  data[5] = -3000000000L;
  Coordinates expected;
  std::vector<int> expected_steps{-1};
  for (std::size_t step = 0; step < data.size(); ++step) {
    lumo::Point point;
    if (geometry.pointOf(static_cast<int>(step), data[step], c.position, point)) {
      expected.emplace_back(point.x, point.y);
      expected_steps.push_back(static_cast<int>(step));
    }
  }
  std::vector<lumo::Point> points;
  lumo::convertToPoints(points, geometry, data, c.position);
  EXPECT_EQ(coordinatesOf(points), expected);
  // The steps are appended to the ones there too.
  std::vector<lumo::Point> with_steps;
  std::vector<int> steps{-1};
  lumo::convertToPoints(with_steps, geometry, data, c.position, &steps);
  EXPECT_EQ(coordinatesOf(with_steps), expected);
  EXPECT_EQ(steps, expected_steps);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, GeometryEdges,
    testing::Values(EdgeCase{"AtTheOrigin", {0, 0, lumo::deg(30)}, 20, 5600},
                    EdgeCase{"JustInsideTheRange",
                             {INT32_MAX - 5600, INT32_MIN + 5600, lumo::deg(-90)},
                             20,
                             5600},
                    EdgeCase{"BeyondTheRange", {INT32_MAX - 100, 0, lumo::deg(0)}, 20, 5600},
                    EdgeCase{"AtTheLowestCorner", {INT32_MIN, INT32_MIN, lumo::deg(225)}, 20, 5600},
                    EdgeCase{"NegativeMinimum", {INT32_MAX - 5000, 0, lumo::deg(10)}, -6000, 5600},
                    EdgeCase{"NoUpperLimit", {0, 0, lumo::deg(45)}, 20, LONG_MAX},
                    EdgeCase{"NoLowerLimit", {0, 0, lumo::deg(45)}, LONG_MIN, 5600}),
    [](const testing::TestParamInfo<EdgeCase>& row) { return std::string(row.param.name); });

// By a geometry too, the points are appended to the ones there: scans converted one after
// another into the same vector, each of a length no multiple of four.
TEST(ConvertToPoints, ByGeometryAppendsWithoutClearing) {
  const lumo::ScanGeometry geometry(20, 5600, 1024, 384, 768);
  const lumo::Position position{-300, 40, lumo::deg(15)};
  std::vector<lumo::Point> points{lumo::Point{1, 2}};
  Coordinates expected{{1, 2}};
  std::mt19937_64 random(9);
  for (std::size_t count : {9, 0, 726, 3}) {
    std::vector<long> data(count);
    for (long& d : data) d = static_cast<long>(random() % 7000);
    for (std::size_t step = 0; step < count; ++step) {
      lumo::Point point;
      if (geometry.pointOf(static_cast<int>(step), data[step], position, point)) {
        expected.emplace_back(point.x, point.y);
      }
    }
    lumo::convertToPoints(points, geometry, data, position);
    ASSERT_EQ(coordinatesOf(points), expected) << "after the scan of " << count;
  }
}

TEST(ConvertToPoints, NoSensorLeavesPointsAsTheyWere) {
  std::vector<lumo::Point> points{lumo::Point{3, 4}};
  // A null sensor is accepted: nothing is appended and the point already there stays.
  lumo::convertToPoints(points, nullptr, {1000});
  EXPECT_EQ(coordinatesOf(points), (Coordinates{{3, 4}}));
}

}  // namespace
