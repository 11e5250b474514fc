// The sensor controller with a serial connection of its own, against the simulated sensor on
// a pseudo-terminal: rate detection, parameters, single and continuous capture, time-stamp
// synchronisation, an older sensor, a sensor that vanishes and one that is not there, and
// a line that carries stray bytes or never stops talking.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <lumo/connection/connection.h>
#include <lumo/sensor/dax_ctrl.h>
#include <lumo/system/ticks.h>
#include "encoder/rimo_encoder.h"
#include "pty_pair.h"
#include "rimo-sim/pty_sensor.h"

namespace {

using rimo_sim::PtySensor;
using rimo_sim::SensorConfig;
using Clock = std::chrono::steady_clock;

struct Scan {
  std::vector<long> data;
  long timestamp = -1;
};

// Runs step on a thread of its own and waits for it; a step that hangs ends the test
// program with a message, instead of only the test runner's timeout saying something hung.
template <typename Step>
void finishes(const char* what, Step step, int seconds = 20) {
  std::packaged_task<void()> task(step);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return within %d s\n", what, seconds);
    std::_Exit(1);
  }
  runner.join();
}

// Continuous capture never waits: call it until `count` scans have come.
std::vector<Scan> gather(lumo::DaxCtrl& sensor, size_t count, int timeout = 5000) {
  std::vector<Scan> scans;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout);
  while (scans.size() < count && Clock::now() < end) {
    Scan scan;
    if (sensor.capture(scan.data, &scan.timestamp) > 0) {
      scans.push_back(std::move(scan));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return scans;
}

// Which scene scan the data shows; -1 for none the sensor has sent.
int sceneScanOf(const PtySensor& sim, const std::vector<long>& data) {
  for (int n = 0; n < sim.scansSent(); ++n) {
    if (sim.sceneScan(n) == data) return n;
  }
  return -1;
}

bool sent(const PtySensor& sim, const std::string& command) {
  const auto commands = sim.commands();
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

std::string rateCommand(long rate) {
  char command[16];
  std::snprintf(command, sizeof command, "SS%06ld", rate);
  return command;
}

class EndToEnd : public testing::Test {
 protected:
  // Starts the simulated sensor and connects the controller to it.
  void connect(const SensorConfig& config = SensorConfig(), long baudrate = 115200) {
    sim_.reset(new PtySensor(config));
    const rimo_status::Status started = sim_->start();
    ASSERT_TRUE(started.ok()) << started.text();
    ASSERT_TRUE(sensor_.connect(sim_->devicePath().c_str(), baudrate)) << sensor_.what();
  }

  void TearDown() override { sensor_.disconnect(); }

  // Bytes that come between exchanges, once the controller's connection has them waiting.
  void stray(const std::string& bytes) {
    sim_->inject(bytes);
    ASSERT_TRUE(eventually([&] {
      return sensor_.connection()->size() >= static_cast<int>(bytes.size());
    })) << "the stray bytes never arrived";
  }

  // A single shot that returns the scan the sensor sent for it.
  void expectOwnScans(int shots) {
    for (int shot = 0; shot < shots; ++shot) {
      Scan scan;
      ASSERT_EQ(sensor_.capture(scan.data, nullptr), 726) << "shot " << shot;
      EXPECT_EQ(scan.data, sim_->sceneScan(sim_->scansSent() - 1)) << "shot " << shot;
    }
  }

  std::unique_ptr<PtySensor> sim_;
  lumo::DaxCtrl sensor_;
};

struct RateCase {
  const char* label;
  long sensor_rate;
  long requested;
};
void PrintTo(const RateCase& row, std::ostream* out) { *out << row.label; }

class RateDetection : public EndToEnd, public testing::WithParamInterface<RateCase> {};

TEST_P(RateDetection, FindsTheSensorAndSwitchesToTheRequestedRate) {
  SensorConfig config;
  config.baudrate = GetParam().sensor_rate;
  connect(config, GetParam().requested);
  EXPECT_EQ(sim_->baudrate(), GetParam().requested);
  EXPECT_EQ(sensor_.connection()->baudrate(), GetParam().requested);
  EXPECT_EQ(sent(*sim_, rateCommand(GetParam().requested)),
            GetParam().sensor_rate != GetParam().requested);
  // The parameters came over the line at the new rate.
  EXPECT_EQ(sensor_.parameter().model, sim_->parameter().model);
  Scan scan;
  EXPECT_EQ(sensor_.capture(scan.data, &scan.timestamp), 726);
}

INSTANTIATE_TEST_SUITE_P(
    StartRates, RateDetection,
    testing::Values(RateCase{"At115200", 115200, 115200}, RateCase{"From19200", 19200, 115200},
                    RateCase{"From38400", 38400, 115200}, RateCase{"SwitchTo57600", 115200, 57600},
                    RateCase{"From19200To38400", 19200, 38400}),
    [](const testing::TestParamInfo<RateCase>& instance) { return instance.param.label; });

TEST_F(EndToEnd, SensorAtARateNotTriedIsNotFound) {
  SensorConfig config;
  config.baudrate = 57600;
  sim_.reset(new PtySensor(config));
  const rimo_status::Status started = sim_->start();
  ASSERT_TRUE(started.ok()) << started.text();
  EXPECT_FALSE(sensor_.connect(sim_->devicePath().c_str(), 115200));
  EXPECT_STREQ(sensor_.what(), "baudrate is not detected.");
  EXPECT_TRUE(sim_->commands().empty());  // it heard nothing at its own rate
}

TEST_F(EndToEnd, ReadsTheSensorsParameters) {
  SensorConfig config;
  config.parameter = rimo_encoder::defaultParameter();
  config.parameter.model = "DAX-SIM(test)";
  config.parameter.distanceMin = 30;
  config.parameter.distanceMax = 4500;
  config.parameter.areaResolution = 1000;
  config.parameter.areaMin = 10;
  config.parameter.areaMax = 700;
  config.parameter.areaFront = 350;
  config.parameter.scanRpm = 1200;
  connect(config);
  const lumo::SensorParameter read = sensor_.parameter();
  EXPECT_EQ(read.model, "DAX-SIM(test)");
  EXPECT_EQ(read.areaResolution, 1000);
  EXPECT_EQ(read.areaFront, 350);
  EXPECT_EQ(sensor_.minDistance(), 30);
  EXPECT_EQ(sensor_.maxDistance(), 4500);
  EXPECT_EQ(sensor_.maxScanLines(), 701);
  EXPECT_EQ(sensor_.scanMsec(), 50);

  std::vector<std::string> version;
  EXPECT_TRUE(sensor_.versionLines(version));
  ASSERT_EQ(version.size(), 5u);
  EXPECT_EQ(version[3].substr(0, 13), "PROT:RIMO2.0;");
}

TEST_F(EndToEnd, SingleShotDecodesTheScene) {
  connect();
  Scan first;
  ASSERT_EQ(sensor_.capture(first.data, &first.timestamp), 726) << sensor_.what();
  EXPECT_EQ(first.data, sim_->sceneScan(0));
  Scan second;
  ASSERT_EQ(sensor_.capture(second.data, nullptr), 726);
  EXPECT_EQ(second.data, sim_->sceneScan(1));
  EXPECT_NE(second.data, first.data);
  // The laser goes on once, before the first scan.
  const std::vector<std::string> expected{"QT", "PP", "BM", "GD0044072501", "GD0044072501"};
  EXPECT_EQ(sim_->commands(), expected);
}

// The laser-off request goes out twice and the sensor answers both: the second answer must
// not be left on the line for the next exchange to read in place of its own.
TEST_F(EndToEnd, LaserOffThenOnAgainKeepsTheExchangesInStep) {
  connect();
  Scan scan;
  ASSERT_EQ(sensor_.capture(scan.data, nullptr), 726) << sensor_.what();
  ASSERT_TRUE(sensor_.setLaserOutput(false));
  ASSERT_EQ(sensor_.capture(scan.data, nullptr), 726) << sensor_.what();
  EXPECT_EQ(scan.data, sim_->sceneScan(1));
}

TEST_F(EndToEnd, SingleShotOfAGroupedRange) {
  connect();
  sensor_.setCaptureRange(100, 199);
  sensor_.setCaptureGroupSteps(4);
  Scan scan;
  ASSERT_EQ(sensor_.capture(scan.data, nullptr), 200);
  const std::vector<long> scene = sim_->sceneScan(0);
  for (int step = 0; step < 100; ++step) EXPECT_EQ(scan.data[step], 0) << step;
  for (int group = 100; group < 200; group += 4) {
    const long nearest = *std::min_element(scene.begin() + group, scene.begin() + group + 4);
    for (int step = group; step < group + 4; ++step) EXPECT_EQ(scan.data[step], nearest) << step;
  }
}

TEST_F(EndToEnd, ContinuousCaptureUntilStopped) {
  connect();
  sensor_.setCaptureMode(lumo::kContinuousCapture);
  const std::vector<Scan> scans = gather(sensor_, 3);
  ASSERT_EQ(scans.size(), 3u) << sensor_.what();
  int previous = -1;
  long previous_time = -1;
  for (const Scan& scan : scans) {
    const int n = sceneScanOf(*sim_, scan.data);
    EXPECT_GT(n, previous);
    EXPECT_GT(scan.timestamp, previous_time);
    previous = n;
    previous_time = scan.timestamp;
  }
  EXPECT_TRUE(sim_->streaming());

  finishes("stopCapture", [this] { sensor_.stopCapture(); });
  EXPECT_FALSE(sim_->streaming());
  EXPECT_FALSE(sim_->laserOn());

  // The line is quiet again: a single shot gets exactly its own scan.
  sensor_.setCaptureMode(lumo::kSingleShotCapture);
  Scan single;
  ASSERT_EQ(sensor_.capture(single.data, nullptr), 726) << sensor_.what();
  EXPECT_EQ(single.data, sim_->sceneScan(sim_->scansSent() - 1));
}

TEST_F(EndToEnd, LimitedContinuousCaptureEndsByItself) {
  connect();
  sensor_.setCaptureMode(lumo::kContinuousCapture);
  sensor_.setCaptureTimes(3);
  sensor_.setCaptureBufferSize(5);
  const std::vector<Scan> scans = gather(sensor_, 3);
  ASSERT_EQ(scans.size(), 3u) << sensor_.what();
  for (size_t i = 0; i < scans.size(); ++i)
    EXPECT_EQ(scans[i].data, sim_->sceneScan(static_cast<int>(i)));
  EXPECT_EQ(sensor_.remainingCaptureTimes(), 1);  // the last scan carries 01
  EXPECT_FALSE(sim_->streaming());
  finishes("stopCapture", [this] { sensor_.stopCapture(); });
  EXPECT_TRUE(sent(*sim_, "MD0044072501003"));
}

TEST_F(EndToEnd, TimeStampsFollowTheCallersClock) {
  SensorConfig config;
  config.time_origin = 3000000;
  connect(config);
  Scan before;
  ASSERT_GT(sensor_.capture(before.data, &before.timestamp), 0);
  EXPECT_GE(before.timestamp, 3000000);

  ASSERT_TRUE(sensor_.setTimestamp(lumo::ticks()));
  EXPECT_FALSE(sim_->timestampMode());
  Scan after;
  ASSERT_GT(sensor_.capture(after.data, &after.timestamp), 0) << sensor_.what();
  // Not a speed check: off by the sensor's origin, the offset would be three million.
  EXPECT_NEAR(static_cast<double>(after.timestamp), lumo::ticks(), 1000);
  const std::vector<std::string> commands = sim_->commands();
  const std::vector<std::string> sync(commands.end() - 5, commands.end() - 2);
  EXPECT_EQ(sync, (std::vector<std::string>{"TM0", "TM1", "TM2"}));
}

TEST_F(EndToEnd, OlderSensorIsSwitchedToRimo2) {
  SensorConfig config;
  config.old_protocol = true;
  connect(config);
  EXPECT_FALSE(sim_->oldProtocol());
  EXPECT_TRUE(sent(*sim_, "RIMO2.0"));
  Scan scan;
  EXPECT_EQ(sensor_.capture(scan.data, nullptr), 726);
  EXPECT_EQ(scan.data, sim_->sceneScan(0));
}

TEST_F(EndToEnd, OlderSensorThatCannotSwitchIsRefused) {
  SensorConfig config;
  config.old_protocol = true;
  config.refuses_rimo2 = true;
  sim_.reset(new PtySensor(config));
  const rimo_status::Status started = sim_->start();
  ASSERT_TRUE(started.ok()) << started.text();
  EXPECT_FALSE(sensor_.connect(sim_->devicePath().c_str(), 115200));
  EXPECT_STREQ(sensor_.what(), "RIMO1.1 protocol is not supported. Please update DAX firmware.");
}

TEST_F(EndToEnd, SensorVanishingMidStream) {
  connect();
  sensor_.setCaptureMode(lumo::kContinuousCapture);
  ASSERT_EQ(gather(sensor_, 1).size(), 1u) << sensor_.what();
  sim_->stop();

  // The capture thread runs into the silence and ends. The next capture starts it again,
  // and its request cannot go out; the capture after that says so. (A stop right after a
  // capture would often come before the request, which then never goes out.)
  std::vector<long> data;
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (std::string(sensor_.what()) == "no error." && Clock::now() < end) {
    sensor_.capture(data, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  finishes("stopCapture", [this] { sensor_.stopCapture(); });
  EXPECT_STREQ(sensor_.what(), "MD0044072501000\r fail.");
  EXPECT_STREQ(sensor_.connection()->what(), "device hung up.");

  // The controller is still usable: connected to a sensor that is there, it captures.
  sensor_.setCaptureMode(lumo::kSingleShotCapture);
  connect();
  std::vector<long> scan;
  EXPECT_EQ(sensor_.capture(scan, nullptr), 726) << sensor_.what();
  EXPECT_EQ(scan, sim_->sceneScan(0));
}

// A stray line or byte between exchanges (noise, a late answer) is no answer to the next
// request: left on the line, it would put every later shot one response behind for good.
struct StrayCase {
  const char* label;
  std::string bytes;
};

void PrintTo(const StrayCase& row, std::ostream* out) { *out << row.label; }

class StrayBytes : public EndToEnd, public testing::WithParamInterface<StrayCase> {};

TEST_P(StrayBytes, SingleShotsStillReadTheirOwnScans) {
  connect();
  expectOwnScans(1);
  stray(GetParam().bytes);
  expectOwnScans(3);
  stray(GetParam().bytes);
  expectOwnScans(1);
}

// The probe of a new connect meets the stray bytes: whatever it reads, the laser is off
// afterwards and the next shot must switch it on again.
TEST_P(StrayBytes, ReconnectingRecovers) {
  connect();
  expectOwnScans(1);
  ASSERT_TRUE(sim_->laserOn());
  stray(GetParam().bytes);
  ASSERT_TRUE(sensor_.connect(sim_->devicePath().c_str(), 115200)) << sensor_.what();
  EXPECT_FALSE(sim_->laserOn());
  expectOwnScans(2);
}

INSTANTIATE_TEST_SUITE_P(Lines, StrayBytes,
                         testing::Values(StrayCase{"StrayLine", "x\n"}, StrayCase{"StrayByte", "x"},
                                         StrayCase{"LateAnswer", "BM\n00P\n\n"}),
                         [](const testing::TestParamInfo<StrayCase>& row) {
                           return row.param.label;
                         });

// A line whose faults cost nothing but themselves: the controller connects, and every shot
// reads the scan the sensor sent for it.
struct FaultCase {
  const char* label;
  rimo_sim::LineFaults faults;
};

void PrintTo(const FaultCase& row, std::ostream* out) { *out << row.label; }

rimo_sim::LineFaults strayLines() {
  rimo_sim::LineFaults faults;
  faults.stray_every = 1;
  return faults;
}

rimo_sim::LineFaults crLf() {
  rimo_sim::LineFaults faults;
  faults.line_end = "\r\n";
  return faults;
}

class LineFault : public EndToEnd, public testing::WithParamInterface<FaultCase> {};

TEST_P(LineFault, SingleShotsReadTheirOwnScans) {
  sim_.reset(new PtySensor());
  const rimo_status::Status started = sim_->start();
  ASSERT_TRUE(started.ok()) << started.text();
  sim_->setFaults(GetParam().faults);
  ASSERT_TRUE(sensor_.connect(sim_->devicePath().c_str(), 115200)) << sensor_.what();
  expectOwnScans(3);
}

TEST_P(LineFault, AStreamDeliversEveryScan) {
  sim_.reset(new PtySensor());
  const rimo_status::Status started = sim_->start();
  ASSERT_TRUE(started.ok()) << started.text();
  sim_->setFaults(GetParam().faults);
  ASSERT_TRUE(sensor_.connect(sim_->devicePath().c_str(), 115200)) << sensor_.what();
  sensor_.setCaptureMode(1);
  sensor_.setCaptureBufferSize(100);
  const std::vector<Scan> scans = gather(sensor_, 5);
  ASSERT_EQ(scans.size(), 5u) << sensor_.what();
  for (size_t k = 0; k < scans.size(); ++k) {
    EXPECT_EQ(sceneScanOf(*sim_, scans[k].data), static_cast<int>(k)) << "scan " << k;
  }
  finishes("stopCapture", [this] { sensor_.stopCapture(); });
  const auto commands = sim_->commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "MD0044072501000"), 1)
      << "the stream was requested once";
}

INSTANTIATE_TEST_SUITE_P(Lines, LineFault,
                         testing::Values(FaultCase{"StrayLineBeforeEveryScan", strayLines()},
                                         FaultCase{"CrLfLineEnds", crLf()}),
                         [](const testing::TestParamInfo<FaultCase>& row) {
                           return row.param.label;
                         });

// A stray line in a running stream costs only itself; the stop then ends the stream, and
// later exchanges read their own answers.
TEST_F(EndToEnd, StreamGoesOnPastAStrayLineAndIsStoppedCleanly) {
  connect();
  sensor_.setCaptureMode(lumo::kContinuousCapture);
  ASSERT_EQ(gather(sensor_, 1).size(), 1u) << sensor_.what();
  sim_->inject("x\n");
  ASSERT_EQ(gather(sensor_, 2).size(), 2u) << "scans after the stray line";
  finishes("stopCapture", [this] { sensor_.stopCapture(); });
  EXPECT_FALSE(sim_->streaming());
  EXPECT_FALSE(sim_->laserOn());
  sensor_.setCaptureMode(lumo::kSingleShotCapture);
  expectOwnScans(2);
}

// A line that never stops talking is no sensor answering: the detection gives each rate a
// few seconds and then gives up, instead of reading for as long as the bytes come.
struct BabbleCase {
  const char* label;
  std::string bytes;
  int period_msec;
};

void PrintTo(const BabbleCase& row, std::ostream* out) { *out << row.label; }

class Babble : public EndToEnd, public testing::WithParamInterface<BabbleCase> {};

TEST_P(Babble, RateDetectionGivesUp) {
  SensorConfig config;
  config.baudrate = 57600;  // no rate tried: the babble is all the line carries
  sim_.reset(new PtySensor(config));
  const rimo_status::Status started = sim_->start();
  ASSERT_TRUE(started.ok()) << started.text();
  sim_->babble(GetParam().bytes, GetParam().period_msec);
  bool connected = true;
  finishes(
      "connect", [&] { connected = sensor_.connect(sim_->devicePath().c_str(), 115200); }, 30);
  EXPECT_FALSE(connected);
  EXPECT_STREQ(sensor_.what(), "baudrate is not detected.");
}

INSTANTIATE_TEST_SUITE_P(Lines, Babble,
                         testing::Values(BabbleCase{"Noise", "#%&*+-", 2},
                                         BabbleCase{"Lines", "DMIN:20;4\n", 5},
                                         BabbleCase{"OneByteEvery90ms", "x", 90}),
                         [](const testing::TestParamInfo<BabbleCase>& row) {
                           return row.param.label;
                         });

// Noise that glues itself to every answer hides the end of a stream given up on: the stop
// reads for a few seconds and then leaves it, and once the line is quiet again the
// controller works.
TEST_F(EndToEnd, StopOnALineThatNeverFallsQuiet) {
  connect();
  sensor_.setCaptureMode(lumo::kContinuousCapture);
  ASSERT_EQ(gather(sensor_, 1).size(), 1u) << sensor_.what();
  sim_->babble("#%&*+-", 2);
  finishes(
      "stopCapture", [this] { sensor_.stopCapture(); }, 30);
  EXPECT_FALSE(sim_->streaming());
  sim_->babble("", 0);
  sensor_.setCaptureMode(lumo::kSingleShotCapture);
  expectOwnScans(2);
}

// Before its request the capture thread drops what the line carries, for up to a second on
// a line that never falls quiet; capture() on the caller's thread meanwhile answers at once,
// as it does while a stream runs, instead of waiting for the line.
TEST_F(EndToEnd, CaptureNeverWaitsWhileTheThreadDropsStrayBytes) {
  connect();
  sim_->babble("#%&*+-", 2);
  sensor_.setCaptureMode(lumo::kContinuousCapture);
  std::vector<long> data;
  double longest = 0;
  const auto end = Clock::now() + std::chrono::milliseconds(800);
  while (Clock::now() < end) {
    const auto start = Clock::now();
    sensor_.capture(data, nullptr);
    longest = std::max(longest, std::chrono::duration<double>(Clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_LT(longest, 0.5) << "capture waited for the line to fall quiet";
  sim_->babble("", 0);
  finishes(
      "stopCapture", [this] { sensor_.stopCapture(); }, 30);
}

TEST_F(EndToEnd, DeviceThatDoesNotExist) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(sensor_.connect("/dev/rimo-missing-sensor", 115200));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "open failed: /dev/rimo-missing-sensor\n");
  EXPECT_STREQ(sensor_.what(), "No such file or directory.");
  EXPECT_FALSE(sensor_.isConnected());
  ASSERT_NE(sensor_.connection(), nullptr);  // its own serial connection, kept for next time
  EXPECT_FALSE(sensor_.connection()->isConnected());
}

}  // namespace
