/*
 * Checks the value types beneath the frames: Angle, Point and Position. An Angle holds radians in
 * one double and does not wrap at a full turn; whole degrees are worked out on reading, truncated
 * toward zero and clamped to the range of int. Most comparisons of radians are exact, so the
 * expected side repeats the library's operations in the same order. Point and Position are checked
 * as aggregates that start at zero and copy field by field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <type_traits>

#include <lumo/geometry/angle.h>
#include <lumo/geometry/point.h>
#include <lumo/geometry/position.h>

namespace {

using lumo::Angle;
using lumo::deg;
using lumo::rad;

constexpr double kPi = 3.141592653589793;

TEST(Angle, DefaultsToZero) {
  const Angle angle;
  EXPECT_EQ(angle.toRad(), 0.0);
  EXPECT_EQ(angle.toDeg(), 0);
}

// The order shows in the last bit: n * (pi / 180) may round differently from (n * pi) / 180, and
// EXPECT_EQ on doubles allows no tolerance.
TEST(Angle, DegreesMultiplyByPiBeforeDividing) {
  EXPECT_EQ(deg(90).toRad(), 1.5707963267948966);
  EXPECT_EQ(deg(-45).toRad(), (-45 * kPi) / 180.0);
  EXPECT_EQ(deg(1).toRad(), (1 * kPi) / 180.0);
}

TEST(Angle, RadiansAreKeptUnwrapped) {
  EXPECT_EQ(rad(3.0 * kPi).toRad(), 3.0 * kPi);
  EXPECT_EQ(rad(-7.5).toRad(), -7.5);
  EXPECT_EQ(rad(3.0 * kPi).toDeg(), 540);
}

struct DegreeCase {
  const char* name;
  double radians;
  int degrees;
};

// GoogleTest calls this to print a parameter, which would otherwise appear as raw bytes.
void PrintTo(const DegreeCase& row, std::ostream* out) { *out << row.name; }

class AngleToDeg : public testing::TestWithParam<DegreeCase> {};

// -0.0349 rad is about -1.9996 degrees and has to read as -1; rounding down or to the nearest
// would both give -2.
TEST_P(AngleToDeg, TruncatesTowardZero) {
  EXPECT_EQ(rad(GetParam().radians).toDeg(), GetParam().degrees);
}

INSTANTIATE_TEST_SUITE_P(Table, AngleToDeg,
                         testing::Values(DegreeCase{"QuarterTurn", 1.5707963267948966, 90},
                                         DegreeCase{"MinusFortyFive", -kPi / 4, -45},
                                         DegreeCase{"JustUnderOneDegree", 0.01745, 0},
                                         DegreeCase{"JustOverMinusOneDegree", -0.01745, 0},
                                         DegreeCase{"AlmostTwoDegrees", 0.0349, 1},
                                         DegreeCase{"AlmostMinusTwoDegrees", -0.0349, -1},
                                         DegreeCase{"ThreeTurns", 6 * kPi, 1080}),
                         [](const testing::TestParamInfo<DegreeCase>& instance) {
                           // Becomes part of the test's name, so it has to be unique in the table
                           // and free of spaces and punctuation.
                           return instance.param.name;
                         });

TEST(Angle, WholeDegreesComeBackWithinOneTowardZero) {
  // The quotient can land a hair below the whole number, so a round trip may lose a degree
  // toward zero, but never more and never away from zero.
  for (int degrees = -720; degrees <= 720; ++degrees) {
    const int back = deg(degrees).toDeg();
    if (degrees >= 0) {
      EXPECT_TRUE(back == degrees || back == degrees - 1) << degrees << " -> " << back;
    } else {
      EXPECT_TRUE(back == degrees || back == degrees + 1) << degrees << " -> " << back;
    }
  }
}

TEST(Angle, SumAndDifferenceLeaveTheOperands) {
  const Angle a = deg(30);
  const Angle b = deg(50);
  EXPECT_EQ((a + b).toRad(), a.toRad() + b.toRad());
  EXPECT_EQ((a - b).toRad(), a.toRad() - b.toRad());
  EXPECT_EQ(a.toRad(), deg(30).toRad());
  EXPECT_EQ(b.toRad(), deg(50).toRad());
}

// Each operator has to return a reference to the left side; with a copy, the second += would be
// lost. In degrees: 30 + 50 + 50 = 130, then 80 after the subtraction.
TEST(Angle, CompoundAssignmentChangesTheLeftSideAndChains) {
  Angle a = deg(30);
  const Angle b = deg(50);
  (a += b) += b;
  // Added in the same order as above, since floating-point sums depend on grouping.
  EXPECT_EQ(a.toRad(), deg(30).toRad() + b.toRad() + b.toRad());
  a -= b;
  EXPECT_EQ(a.toRad(), deg(30).toRad() + b.toRad() + b.toRad() - b.toRad());
  Angle c = rad(2.0);
  (c *= 3.0) *= 0.5;
  EXPECT_EQ(c.toRad(), 3.0);
  EXPECT_EQ(b.toRad(), deg(50).toRad());
}

TEST(Angle, ScalingWorksFromEitherSide) {
  const Angle a = deg(10);
  EXPECT_EQ((a * 0.5).toRad(), (0.5 * a).toRad());
  EXPECT_EQ((a * 0.5).toRad(), a.toRad() * 0.5);
  EXPECT_EQ((a * -4.0).toRad(), a.toRad() * -4.0);
  EXPECT_EQ(a.toRad(), deg(10).toRad());
}

TEST(Angle, SumsMayLeaveOneTurn) {
  Angle a = deg(300);
  a += deg(300);
  EXPECT_EQ(a.toDeg(), 600);
  EXPECT_EQ((deg(-300) - deg(300)).toDeg(), -600);
}

// Plain aggregates, as the library promises: brace-initialised field by field, no
// constructor of their own.
TEST(ValueTypes, PointAndPositionArePlainAggregates) {
  EXPECT_TRUE(std::is_aggregate_v<lumo::Point>);
  EXPECT_TRUE(std::is_aggregate_v<lumo::Position>);
  const lumo::Position pose{-1, 2, deg(3)};
  EXPECT_EQ(pose.x, -1);
  EXPECT_EQ(pose.y, 2);
  EXPECT_EQ(pose.angle.toRad(), deg(3).toRad());
}

TEST(Point, HoldsSignedMillimetres) {
  // A const object without an initialiser compiles here only because the fields have default
  // values of their own.
  const lumo::Point origin;
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  // The minimum is written as a subtraction because 2147483648 does not fit a 32-bit int before
  // the minus sign applies.
  const lumo::Point far{-2147483647 - 1, 2147483647};
  const lumo::Point copy = far;
  EXPECT_EQ(copy.x, -2147483647 - 1);
  EXPECT_EQ(copy.y, 2147483647);
}

TEST(Position, DefaultIsTheZeroPose) {
  const lumo::Position zero;
  EXPECT_EQ(zero.x, 0);
  EXPECT_EQ(zero.y, 0);
  EXPECT_EQ(zero.angle.toRad(), 0.0);
}

TEST(Position, CopiesAllThreeFields) {
  const lumo::Position pose{-120, 340, deg(-30)};
  lumo::Position copy;
  copy = pose;
  EXPECT_EQ(copy.x, -120);
  EXPECT_EQ(copy.y, 340);
  EXPECT_EQ(copy.angle.toRad(), deg(-30).toRad());
}

TEST(ValueTypes, ArePlainValues) {
  EXPECT_TRUE(std::is_trivially_copyable_v<Angle>);
  EXPECT_TRUE(std::is_trivially_copyable_v<lumo::Point>);
  EXPECT_TRUE(std::is_trivially_copyable_v<lumo::Position>);
  EXPECT_FALSE(std::is_polymorphic_v<lumo::Position>);
  // Leaves no room for a second field, such as a cached degree value.
  EXPECT_EQ(sizeof(Angle), sizeof(double));
}

// Angles grow without normalisation; reading degrees never overflows.
TEST(AngleTest, ToDegSaturatesBeyondTheRangeOfAnInt) {
  // Converting a double outside the range of int is undefined in C++, so the limits have to be
  // applied before the cast.
  EXPECT_EQ(rad(1e300).toDeg(), std::numeric_limits<int>::max());
  EXPECT_EQ(rad(-1e300).toDeg(), std::numeric_limits<int>::min());
  // NaN compares false with both limits, so it needs a case of its own.
  EXPECT_EQ(rad(std::nan("")).toDeg(), 0);
}

}  // namespace
