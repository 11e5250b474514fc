// lumo::ScanGeometry: the geometry of a scan from its parameters alone gives what a
// controller set to the same parameters gives, bit for bit, and names each point's step.

#include <lumo/sensor/scan_geometry.h>

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <vector>

#include <lumo/sensor/convert_to_points.h>
#include <lumo/sensor/dax_ctrl.h>
#include <lumo/sensor/scan_directions.h>

namespace {

// Holds the geometry computed from parameters alone against a controller given the same parameters
// through setParameter, with no connection made. Each row of kCases runs through the parameterised
// tests, which compare angles, step numbers, whole converted scans and the table of directions.
// Angles, cosines and sines are compared by their bits, points by their coordinates. The plain
// tests at the end cover the distance limits, the comparison of parameters and the sharing of
// direction tables.
struct GeometryCase {
  const char* name;
  lumo::SensorParameter parameter;
};
// GoogleTest finds this by argument-dependent lookup and shows the row's name when a test fails.
void PrintTo(const GeometryCase& row, std::ostream* out) { *out << row.name; }

// The first two arguments are distances; first, last and front are step numbers.
lumo::SensorParameter parameters(int min, int max, int resolution, int first, int last, int front) {
  lumo::SensorParameter p;
  p.model = "test";
  p.distanceMin = min;
  p.distanceMax = max;
  p.areaResolution = resolution;
  p.areaMin = first;
  p.areaMax = last;
  p.areaFront = front;
  p.scanRpm = 600;
  return p;
}

// FrontAtZero leaves no step of the scan before the front, and NoResolution sets a resolution of
// 0, where both sides still have to agree.
const GeometryCase kCases[] = {
    {"Usual", parameters(20, 5600, 1024, 44, 725, 384)},
    {"FineSteps", parameters(100, 30000, 1440, 0, 1080, 540)},
    {"FrontAtZero", parameters(20, 4000, 360, 0, 359, 0)},
    {"NoResolution", parameters(20, 5600, 0, 0, 10, 5)},
};

class ScanGeometryTest : public testing::TestWithParam<GeometryCase> {};

// Stricter than == for zeros, as 0.0 and -0.0 differ here, and looser for NaN, which equals itself
// when the bits match.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_P(ScanGeometryTest, DirectionsAreTheControllers) {
  const lumo::SensorParameter& parameter = GetParam().parameter;
  lumo::DaxCtrl sensor;
  sensor.setParameter(parameter);
  const lumo::ScanGeometry geometry(parameter);
  // Two steps beyond each end: the Usual row runs from -2 to 727, so steps outside the scan must
  // agree as well.
  for (int step = -2; step <= parameter.areaMax + 2; ++step) {
    EXPECT_TRUE(sameBits(geometry.angleOf(step), sensor.index2rad(step))) << "step " << step;
  }
  // Includes angles beyond a full turn, NaN and infinity. Only agreement with the controller is
  // asked, not a particular step.
  for (double radian : {-7.0, -3.1, -0.5, 0.0, 0.001, 1.0, 2.5, 40.0, std::nan(""), HUGE_VAL}) {
    EXPECT_EQ(geometry.stepOf(radian), sensor.rad2index(radian)) << radian;
  }
}

TEST_P(ScanGeometryTest, PointsAndTheirStepsAreTheControllers) {
  const lumo::SensorParameter& parameter = GetParam().parameter;
  lumo::DaxCtrl sensor;
  sensor.setParameter(parameter);
  const lumo::ScanGeometry geometry(parameter);
  std::vector<long> data;
  // One reading per step from 0, so a step number is also an index into data. In the Usual row
  // each run of seven reads 0, 20, 21, 1234, 5599, 5600, 99999999, of which 21, 1234 and 5599 lie
  // strictly within the limits.
  for (int step = 0; step <= parameter.areaMax; ++step) {
    // Readings at, below and above both limits among ordinary ones.
    const long pattern[] = {0,       parameter.distanceMin,     parameter.distanceMin + 1,
                            1234,    parameter.distanceMax - 1, parameter.distanceMax,
                            99999999};
    data.push_back(pattern[step % 7]);
  }
  const lumo::Position position{-300, 120, lumo::deg(90)};
  std::vector<lumo::Point> expected;
  lumo::convertToPoints(expected, &sensor, data, position);
  std::vector<lumo::Point> points;
  std::vector<int> steps;
  lumo::convertToPoints(points, geometry, data, position, &steps);
  // Both sizes are asserted before the loop, which indexes expected and steps by the position of a
  // point.
  ASSERT_EQ(points.size(), expected.size());
  ASSERT_EQ(steps.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].x, expected[i].x);
    EXPECT_EQ(points[i].y, expected[i].y);
    const long distance = data[static_cast<std::size_t>(steps[i])];
    EXPECT_TRUE(geometry.keeps(distance)) << "step " << steps[i];
    // The same reading placed by itself must land where the whole scan put it.
    lumo::Point alone;
    ASSERT_TRUE(geometry.pointOf(steps[i], distance, position, alone)) << "step " << steps[i];
    EXPECT_EQ(alone.x, points[i].x);
    EXPECT_EQ(alone.y, points[i].y);
    if (i > 0) {
      // Strictly rising steps mean that points keep the scan's order and no step gives two points.
      EXPECT_LT(steps[i - 1], steps[i]);
    }
  }
}

// The table holds what the formulas give, bit for bit, and points read from it (steps past
// its end among them) are the points the formulas make.
TEST_P(ScanGeometryTest, TableOfDirectionsIsTheFormulas) {
  const lumo::SensorParameter& parameter = GetParam().parameter;
  const lumo::ScanGeometry geometry(parameter);
  // Must be the heading of the position used further down, so that the table checked here is for
  // the directions those points are placed in.
  const double heading = lumo::deg(90).toRad();
  const auto table = lumo::ScanDirections::of(geometry, heading);
  ASSERT_EQ(table->steps(), static_cast<std::size_t>(parameter.areaMax + 1));
  for (std::size_t step = 0; step < table->steps(); ++step) {
    const double angle = geometry.angleOf(static_cast<int>(step));
    EXPECT_TRUE(sameBits(table->angle(step), angle)) << "step " << step;
    EXPECT_TRUE(sameBits(table->cosine(step), std::cos(angle + heading))) << "step " << step;
    EXPECT_TRUE(sameBits(table->sine(step), std::sin(angle + heading))) << "step " << step;
  }
  // Forty readings more than the table has steps: 766 against 726 in the Usual row. All are equal
  // and within the limits of every row (797 in Usual), so data[0] stands for the reading at any
  // step.
  std::vector<long> data(table->steps() + 40, parameter.distanceMin + 777);
  const lumo::Position position{5, -7, lumo::deg(90)};
  std::vector<lumo::Point> points;
  std::vector<int> steps;
  lumo::convertToPoints(points, geometry, data, position, &steps);
  for (std::size_t i = 0; i < points.size(); ++i) {
    lumo::Point alone;
    ASSERT_TRUE(geometry.pointOf(steps[i], data[0], position, alone)) << "step " << steps[i];
    EXPECT_EQ(alone.x, points[i].x) << "step " << steps[i];
    EXPECT_EQ(alone.y, points[i].y) << "step " << steps[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Parameters, ScanGeometryTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GeometryCase>& row) {
                           // Becomes part of the test's name, so row names must be unique and hold
                           // only letters, digits and underscores.
                           return row.param.name;
                         });

TEST(ScanGeometry, KeepsOnlyDistancesStrictlyBetweenTheLimits) {
  const lumo::ScanGeometry geometry(parameters(20, 5600, 1024, 44, 725, 384));
  EXPECT_FALSE(geometry.keeps(0));
  EXPECT_FALSE(geometry.keeps(20));
  EXPECT_TRUE(geometry.keeps(21));
  EXPECT_TRUE(geometry.keeps(5599));
  EXPECT_FALSE(geometry.keeps(5600));
}

TEST(ScanGeometry, ParametersCompareByEveryField) {
  const lumo::SensorParameter a = parameters(20, 5600, 1024, 44, 725, 384);
  lumo::SensorParameter b = a;
  EXPECT_EQ(a, b);
  b.model = "other";
  EXPECT_NE(a, b);
  // Starting from a again leaves a single field different in each comparison.
  b = a;
  b.scanRpm = 601;
  EXPECT_NE(a, b);
  b = a;
  b.areaFront = 383;
  EXPECT_NE(a, b);
}

TEST(ScanDirections, OneTableServesTheSameDirectionsAndHeading) {
  const lumo::SensorParameter usual = parameters(20, 5600, 1024, 44, 725, 384);
  lumo::SensorParameter other_limits = usual;
  other_limits.distanceMax = 4000;
  other_limits.model = "other";
  const auto table = lumo::ScanDirections::of(lumo::ScanGeometry(usual), 0.5);
  // Compares what the two calls hand back, not the angles inside: other limits and another model
  // must still lead to the same table.
  EXPECT_EQ(lumo::ScanDirections::of(lumo::ScanGeometry(other_limits), 0.5), table)
      << "the limits do not change a direction";
  EXPECT_NE(lumo::ScanDirections::of(lumo::ScanGeometry(usual), 0.25), table);
  lumo::SensorParameter turned = usual;
  // Moving the front from 384 to 380 changes the angle of a given step, so this needs a table of
  // its own.
  turned.areaFront = 380;
  const auto other = lumo::ScanDirections::of(lumo::ScanGeometry(turned), 0.5);
  EXPECT_NE(other, table);
  EXPECT_FALSE(sameBits(other->angle(100), table->angle(100)));
  // Two other tables were asked for in between, so remembering just the latest one would not pass.
  EXPECT_EQ(lumo::ScanDirections::of(lumo::ScanGeometry(usual), 0.5), table)
      << "asked again after another";
}

}  // namespace
