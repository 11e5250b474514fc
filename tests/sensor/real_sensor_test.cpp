// A real sensor, only where the environment names its port: RIMO_SENSOR_PORT (for example
// ttyACM0 or /dev/ttyUSB0) and, optionally, RIMO_SENSOR_BAUDRATE (115200 when unset).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <lumo/sensor/dax_ctrl.h>

namespace {

// Drives the controller against an attached sensor. Each test gets its own controller: SetUp
// connects it to the port the environment names, the test body reads parameters or captures
// through it, and TearDown switches the laser off before it disconnects. A body runs only after a
// successful connection, since a skip or a failed assertion in SetUp keeps GoogleTest from
// entering it.
class RealSensor : public testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("RIMO_SENSOR_PORT");
    if (port == nullptr || *port == '\0') GTEST_SKIP() << "RIMO_SENSOR_PORT names no sensor";
    const char* rate = std::getenv("RIMO_SENSOR_BAUDRATE");
    const long baudrate = rate != nullptr ? std::atol(rate) : 115200;
    ASSERT_TRUE(sensor_.connect(port, baudrate)) << sensor_.what();
  }

  // GoogleTest calls this even after SetUp skipped or failed, so both calls also reach a
  // controller that never connected.
  void TearDown() override {
    sensor_.setLaserOutput(false);
    sensor_.disconnect();
  }

  lumo::DaxCtrl sensor_;
};

TEST_F(RealSensor, ReportsPlausibleParameters) {
  const lumo::SensorParameter parameter = sensor_.parameter();
  EXPECT_FALSE(parameter.model.empty());
  EXPECT_GT(parameter.areaResolution, 0);
  EXPECT_LT(parameter.areaMin, parameter.areaMax);
  EXPECT_LE(parameter.areaMin, parameter.areaFront);
  EXPECT_LE(parameter.areaFront, parameter.areaMax);
  EXPECT_LT(parameter.distanceMin, parameter.distanceMax);
  EXPECT_GT(parameter.scanRpm, 0);
}

TEST_F(RealSensor, CapturesSingleScans) {
  std::vector<long> data;
  // Starts below 0 so that the check after the first capture fails unless capture stored a
  // timestamp.
  long timestamp = -1;
  ASSERT_EQ(sensor_.capture(data, &timestamp), sensor_.maxScanLines()) << sensor_.what();
  EXPECT_GE(timestamp, 0);
  long previous = timestamp;
  ASSERT_EQ(sensor_.capture(data, &timestamp), sensor_.maxScanLines()) << sensor_.what();
  EXPECT_GT(timestamp, previous);
}

TEST_F(RealSensor, CapturesContinuouslyUntilStopped) {
  sensor_.setCaptureMode(lumo::kContinuousCapture);
  std::vector<long> data;
  int scans = 0;
  // A sensor that yields no scans ends the loop after five seconds and fails the count below.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (scans < 5 && std::chrono::steady_clock::now() < end) {
    if (sensor_.capture(data, nullptr) > 0) {
      ++scans;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_EQ(scans, 5);
  sensor_.stopCapture();
  // Back to single shots after the stop: a full scan now shows that streaming left the controller
  // usable.
  sensor_.setCaptureMode(lumo::kSingleShotCapture);
  EXPECT_EQ(sensor_.capture(data, nullptr), sensor_.maxScanLines()) << sensor_.what();
}

TEST_F(RealSensor, SynchronisesTimeStamps) {
  ASSERT_TRUE(sensor_.setTimestamp(0));
  std::vector<long> data;
  long timestamp = -1;
  ASSERT_GT(sensor_.capture(data, &timestamp), 0) << sensor_.what();
  // Counted from the synchronisation, a scan right after it is young.
  EXPECT_GE(timestamp, -1000);
  EXPECT_LT(timestamp, 10000);
}

}  // namespace
