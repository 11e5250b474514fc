// The synthetic room: distances checked against the room's plain geometry.

#include "scene/scene.h"
#include <lumo/geometry/angle.h>

#include <gtest/gtest.h>

#include <cmath>

#include "encoder/rimo_encoder.h"

namespace {

// Steps of the player's parameter set: 1024 to a turn, 384 straight ahead.
constexpr int kFront = 384;
constexpr int kLeft = kFront + 256;
constexpr int kRight = kFront - 256;

class SceneTest : public testing::Test {
 protected:
  rimo_scene::Scene scene_{rimo_encoder::defaultParameter()};
};

TEST_F(SceneTest, WallsLieWhereTheRoomPutsThem) {
  // Scan 12 has the object far off the front, so every direction sees a wall.
  EXPECT_EQ(scene_.distance(kFront, 12), 7000 - 3000);
  EXPECT_EQ(scene_.distance(kLeft, 12), 5000 - 2000);
  EXPECT_EQ(scene_.distance(kRight, 12), 2000);
  // Towards the far left corner (4000, 3000 away): a ray at 36.87 degrees hits it.
  const int corner =
      kFront + static_cast<int>(std::lround(std::atan2(3000.0, 4000.0) / lumo::kTwoPi * 1024));
  // The object swung the other way.
  EXPECT_NEAR(static_cast<double>(scene_.distance(corner, 37)), 5000, 30);
}

TEST_F(SceneTest, ObjectStandsInFrontAndMoves) {
  // Scan 0: the object's centre is straight ahead, 1500 mm away, radius 150 mm.
  EXPECT_DOUBLE_EQ(scene_.objectY(0), 2000);
  EXPECT_EQ(scene_.distance(kFront, 0), 1350);
  EXPECT_GT(scene_.objectY(5), scene_.objectY(0));
  EXPECT_NE(scene_.scan(1), scene_.scan(0));
  // The walls stay where they are.
  EXPECT_EQ(scene_.distance(kRight, 1), scene_.distance(kRight, 0));
  // One period later the scene repeats.
  EXPECT_EQ(scene_.scan(50), scene_.scan(0));
}

TEST_F(SceneTest, ScanIsIndexedByStep) {
  const std::vector<long> scan = scene_.scan(3);
  ASSERT_EQ(scan.size(), 726u);
  for (int step = 0; step < 44; ++step) EXPECT_EQ(scan[step], 0) << step;
  for (int step = 44; step <= 725; ++step) {
    EXPECT_EQ(scan[step], scene_.distance(step, 3)) << step;
    EXPECT_GT(scan[step], 1000) << step;
    EXPECT_LE(scan[step], 5000) << step;
  }
}

TEST(Scene, UnknownParametersGiveNoReadings) {
  rimo_scene::Scene empty{lumo::SensorParameter()};
  EXPECT_EQ(empty.distance(10, 0), 0);
  EXPECT_EQ(empty.scan(0), std::vector<long>{0});
  lumo::SensorParameter negative;
  negative.areaMax = -1;
  EXPECT_TRUE(rimo_scene::Scene(negative).scan(0).empty());
}

}  // namespace
