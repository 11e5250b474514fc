// The ways convertToPoints places a scan whose every kept reading has a place: one reading at
// a time and by the machine's vector instructions. Each must give the points of the plain
// formula, reading by reading, for every length, limit and position it may be handed.

#include "place_kept_p.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Way {
  const char* name;
  lumo::PlaceBy way;
};

void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }

// A scan as placeKept takes it: readings, limits, directions and position.
struct Scan {
  std::string name;
  std::vector<long> readings;
  long min_distance = 20;
  long max_distance = 5600;
  std::vector<double> cosines;
  std::vector<double> sines;
  int32_t x = 0;
  int32_t y = 0;
};

// Directions of a sensor turned by heading, as a scan's table holds them.
void turn(Scan& scan, const std::vector<double>& angles, double heading) {
  scan.cosines.clear();
  scan.sines.clear();
  for (double angle : angles) {
    scan.cosines.push_back(std::cos(angle + heading));
    scan.sines.push_back(std::sin(angle + heading));
  }
}

std::vector<double> stepsOf(std::size_t count, double resolution) {
  std::vector<double> angles;
  for (std::size_t i = 0; i < count; ++i)
    angles.push_back((static_cast<double>(i) - 384) * resolution);
  return angles;
}

// The points as written down: the product truncated toward zero, the position added.
std::vector<std::pair<int32_t, int32_t>> plainly(const Scan& scan) {
  std::vector<std::pair<int32_t, int32_t>> points;
  for (std::size_t i = 0; i < scan.readings.size(); ++i) {
    const long range = scan.readings[i];
    if (range <= scan.min_distance || range >= scan.max_distance) continue;
    const double distance = static_cast<double>(range);
    const auto coordinate = [](double product, int32_t base) {
      return static_cast<int32_t>(static_cast<int64_t>(std::trunc(product)) + base);
    };
    points.emplace_back(coordinate(scan.cosines[i] * distance, scan.x),
                        coordinate(scan.sines[i] * distance, scan.y));
  }
  return points;
}

// Readings drawn from the values that matter: the limits and their neighbours, 0, negative
// and far beyond any limit, and ordinary ones in between; the same draw gives the same readings.
std::vector<long> readingsAround(std::size_t count, long min, long max, unsigned draw) {
  std::mt19937_64 random(draw);
  const std::vector<long> limits{0, -1, min, min + 1, min - 1, max, max - 1, max + 1};
  // Beyond int32; 2^32 + 1000 and its like have their low half within the limits.
  const std::vector<long> far{-3000000000L,      3000000000L,        LONG_MAX,
                              LONG_MIN,          long{INT_MAX} + 1,  long{INT_MIN} - 1,
                              (1L << 32) + 1000, -(1L << 32) + 1000, (1L << 40) + 30};
  std::vector<long> readings(count);
  for (long& reading : readings) {
    if (random() % 4 == 0) {
      reading = limits[random() % limits.size()];
    } else if (random() % 6 == 0) {
      reading = far[random() % far.size()];
    } else {
      const unsigned long width = static_cast<unsigned long>(max - min) + 1;
      reading = min + static_cast<long>(random() % width);
    }
  }
  return readings;
}

std::vector<Scan> scans() {
  std::vector<Scan> all;
  // Around the vector widths and the lengths of real scans.
  for (std::size_t count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 726, 1081}) {
    Scan scan;
    scan.name = "Length" + std::to_string(count);
    scan.readings =
        readingsAround(count, scan.min_distance, scan.max_distance, static_cast<unsigned>(count));
    turn(scan, stepsOf(count, 2 * M_PI / 1024), 0.3);
    scan.x = -1000;
    scan.y = 250;
    all.push_back(scan);
  }
  {
    // Blocks of four in each of the 16 patterns of kept readings, then three more readings.
    Scan scan;
    scan.name = "EveryPatternOfFour";
    for (int pattern = 0; pattern < 16; ++pattern) {
      for (int reading = 0; reading < 4; ++reading) {
        scan.readings.push_back((pattern >> reading & 1) != 0 ? 1000 + 10 * pattern + reading : 0);
      }
    }
    scan.readings.insert(scan.readings.end(), {700, 0, 800});
    turn(scan, stepsOf(scan.readings.size(), 0.01), -1.0);
    all.push_back(scan);
  }
  {
    // Limits at the edge of int32 and readings right inside them, in the four axis directions
    // and between: products of size up to 2^31 - 1, truncated toward zero either way.
    Scan scan;
    scan.name = "LimitsAtTheEdgeOfInt32";
    scan.min_distance = -INT32_MAX;
    scan.max_distance = INT32_MAX;
    const long near[] = {INT32_MAX - 1, -(INT32_MAX - 1), INT32_MAX - 2, 1, -1, 0, 123456789};
    std::vector<double> angles;
    for (double angle : {0.0, M_PI / 2, M_PI, -M_PI / 2, M_PI / 4, 3 * M_PI / 4, 1e-9}) {
      for (long reading : near) {
        scan.readings.push_back(reading);
        angles.push_back(angle);
      }
    }
    scan.readings.push_back(INT32_MAX);  // the limits themselves are not kept
    scan.readings.push_back(-INT32_MAX);
    angles.insert(angles.end(), {0.0, 0.0});
    turn(scan, angles, 0.0);
    all.push_back(scan);
  }
  {
    // A position as far out as a kept reading allows, on both sides, negative heading.
    Scan scan;
    scan.name = "PositionAtTheEdge";
    scan.readings = readingsAround(1081, scan.min_distance, scan.max_distance, 7);
    turn(scan, stepsOf(scan.readings.size(), 2 * M_PI / 1440), -2.5);
    scan.x = INT32_MAX - 5600;
    scan.y = -(INT32_MAX - 5600);
    all.push_back(scan);
  }
  {
    // Negative readings kept: a negative minimum.
    Scan scan;
    scan.name = "NegativeMinimum";
    scan.min_distance = -6000;
    scan.readings = readingsAround(726, scan.min_distance, scan.max_distance, 8);
    turn(scan, stepsOf(scan.readings.size(), 2 * M_PI / 1024), 2.0);
    scan.x = -77;
    scan.y = -INT32_MAX + 6000;
    all.push_back(scan);
  }
  // Limits that keep nothing: one apart, equal, the wrong way round.
  for (const auto& limits : {std::pair<long, long>{100, 101}, {100, 100}, {5600, 20}}) {
    Scan scan;
    scan.name =
        "KeepsNothing" + std::to_string(limits.first) + "To" + std::to_string(limits.second);
    scan.min_distance = limits.first;
    scan.max_distance = limits.second;
    scan.readings = readingsAround(45, 0, 6000, 9);
    for (long& reading : scan.readings) reading = reading % 3 == 0 ? 100 : reading;
    turn(scan, stepsOf(scan.readings.size(), 0.02), 0.0);
    all.push_back(scan);
  }
  {
    // Products just below and at whole numbers, of both signs.
    Scan scan;
    scan.name = "TruncationTowardZero";
    std::vector<double> angles;
    for (long reading : {1000L, 999L, 1001L, 3L, 2L}) {
      for (double angle :
           {std::acos(0.0006), 3 * M_PI / 4, std::acos(-0.7071), 2.0 / 3, -M_PI / 3}) {
        scan.readings.push_back(reading);
        angles.push_back(angle);
      }
    }
    turn(scan, angles, 0.0);
    scan.x = -1;
    scan.y = 1;
    all.push_back(scan);
  }
  return all;
}

class PlaceKept : public testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    if (!lumo::placesBy(GetParam().way)) GTEST_SKIP() << "this processor cannot place that way";
  }
};

TEST_P(PlaceKept, GivesThePlainPointsOfEveryScanWithinItsRoom) {
  constexpr int32_t kUntouched = 0x5a5a5a5a;
  for (const Scan& scan : scans()) {
    SCOPED_TRACE(scan.name);
    lumo::KeptReadings readings;
    readings.readings = scan.readings.data();
    readings.count = scan.readings.size();
    readings.min_distance = scan.min_distance;
    readings.max_distance = scan.max_distance;
    readings.cosines = scan.cosines.data();
    readings.sines = scan.sines.data();
    readings.x = scan.x;
    readings.y = scan.y;
    // Room for every reading, and behind it points that must stay as they are.
    std::vector<lumo::Point> room(scan.readings.size() + 8, lumo::Point{kUntouched, kUntouched});
    lumo::Point* const end = lumo::placeKept(readings, room.data(), GetParam().way);
    std::vector<std::pair<int32_t, int32_t>> points;
    for (const lumo::Point* point = room.data(); point != end; ++point) {
      points.emplace_back(point->x, point->y);
    }
    EXPECT_EQ(points, plainly(scan));
    for (std::size_t i = scan.readings.size(); i < room.size(); ++i) {
      EXPECT_EQ(room[i].x, kUntouched) << "written beyond the room at " << i;
      EXPECT_EQ(room[i].y, kUntouched) << "written beyond the room at " << i;
    }
  }
}

// Many random scans, each length from 0 to 40, each path against the plain formula.
TEST_P(PlaceKept, AgreesOnRandomScansOfEveryShortLength) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> angle(-4.0, 4.0);
  for (int round = 0; round < 400; ++round) {
    Scan scan;
    const std::size_t count = static_cast<std::size_t>(round % 41);
    scan.min_distance = static_cast<long>(random() % 200) - 100;
    scan.max_distance = scan.min_distance + static_cast<long>(random() % 3000);
    scan.readings =
        readingsAround(count, scan.min_distance, scan.max_distance, static_cast<unsigned>(round));
    std::vector<double> angles(count);
    for (double& a : angles) a = angle(random);
    turn(scan, angles, angle(random));
    scan.x = static_cast<int32_t>(random() % 20001) - 10000;
    scan.y = static_cast<int32_t>(random() % 20001) - 10000;
    lumo::KeptReadings readings{scan.readings.data(),
                                count,
                                scan.min_distance,
                                scan.max_distance,
                                scan.cosines.data(),
                                scan.sines.data(),
                                scan.x,
                                scan.y};
    std::vector<lumo::Point> room(count);
    lumo::Point* const end = lumo::placeKept(readings, room.data(), GetParam().way);
    std::vector<std::pair<int32_t, int32_t>> points;
    for (const lumo::Point* point = room.data(); point != end; ++point) {
      points.emplace_back(point->x, point->y);
    }
    ASSERT_EQ(points, plainly(scan)) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, PlaceKept,
                         testing::Values(Way{"Scalar", lumo::PlaceBy::Scalar},
                                         Way{"Sse2", lumo::PlaceBy::Sse2},
                                         Way{"Avx2", lumo::PlaceBy::Avx2}),
                         [](const testing::TestParamInfo<Way>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
