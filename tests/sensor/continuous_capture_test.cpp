// The continuous mode with its real capture thread. Each test pushes the whole stream
// before the thread starts, waits until the thread has sent its request and holds the
// thread's reads until the controller sends its laser-off request, so that the thread is
// known to run when the test stops it and to have read the whole stream when the stop
// returns.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <lumo/sensor/dax_ctrl.h>
#include "encoder/rimo_encoder.h"
#include "fake_sensor.h"
#include "finishes_within.h"

namespace {

using lumo::DaxCtrl;
using rimo_encoder::RangeEcho;

const std::string kStreamRequest = "MD0044072501000\r";
const std::string kQuitAnswer = rimo_encoder::wire(rimo_encoder::simpleResponse("QT"));

// Scan n (from 1) reads 100 * n at every step and is stamped 1000 + n.
std::vector<long> scanValues(int n) { return std::vector<long>(682, 100L * n); }
long scanStamp(int n) { return 1000 + n; }

std::vector<long> scanData(int n) {
  std::vector<long> data(44, 0);
  const std::vector<long> values = scanValues(n);
  data.insert(data.end(), values.begin(), values.end());
  return data;
}

std::string streamScan(int n, int remaining) {
  return rimo_encoder::wire(
      rimo_encoder::scanResponse({"MD", 44, 725, 1, 0, remaining}, scanStamp(n), scanValues(n)));
}

// The acknowledgement and `count` scans of an endless request (scan count 00).
std::string endlessStream(int count) {
  std::string stream = rimo_encoder::wire(rimo_encoder::acknowledge({"MD", 44, 725, 1, 0, 0}));
  for (int n = 1; n <= count; ++n) stream += streamScan(n, 0);
  return stream;
}

class Continuous : public testing::Test {
 protected:
  void SetUp() override {
    answerHandshake(wire_);
    sensor_.setConnection(&wire_);
    ASSERT_TRUE(sensor_.connect("dummy", 115200)) << sensor_.what();
    sensor_.setCaptureMode(lumo::kContinuousCapture);
    // From here on the sensor stays silent: all a thread reads is pushed by the test.
    wire_.forget("QT");
    wire_.forget("PP");
    wire_.forgetSent();
  }

  // A failing test must not leave a thread waiting for reads.
  void TearDown() override { wire_.release(); }

  // Starts the thread on `stream` and lets it read the stream whole; returns what the
  // first capture call gave, which can only be 0: the thread has read nothing yet.
  int runStream(const std::string& stream) {
    wire_.push(stream);
    wire_.holdReads("QT");
    std::vector<long> data{42};
    long timestamp = 42;
    const int first = sensor_.capture(data, &timestamp);
    wire_.waitForSent("MD");
    EXPECT_EQ(data, std::vector<long>{42});
    EXPECT_EQ(timestamp, 42);
    sensor_.stopCapture();
    return first;
  }

  // The time stamps of the scans capture delivers until it has none.
  std::vector<long> delivered() {
    std::vector<long> stamps;
    std::vector<long> data;
    long timestamp = -5;
    for (int count; (count = sensor_.capture(data, &timestamp)) > 0;) {
      EXPECT_EQ(count, static_cast<int>(data.size()));
      stamps.push_back(timestamp);
    }
    return stamps;
  }

  FakeSensor wire_;
  DaxCtrl sensor_;
};

TEST_F(Continuous, FirstCaptureStartsTheThreadAndNeverWaits) {
  EXPECT_EQ(runStream(endlessStream(2) + kQuitAnswer), 0);
  EXPECT_EQ(wire_.sent(), (std::vector<std::string>{kStreamRequest, "QT\r"}));

  std::vector<long> data;
  long timestamp = 0;
  EXPECT_EQ(sensor_.capture(data, &timestamp), 726);
  EXPECT_EQ(data, scanData(1));
  EXPECT_EQ(timestamp, scanStamp(1));
  EXPECT_EQ(sensor_.capture(data, nullptr), 726);
  EXPECT_EQ(data, scanData(2));
  EXPECT_EQ(sensor_.capture(data, &timestamp), 0);
  EXPECT_TRUE(data == scanData(2)) << "nothing buffered: data is left alone";
  EXPECT_STREQ(sensor_.what(), "no error.");
}

struct BufferCase {
  const char* name;
  int buffer_size;
  std::vector<int> scans;  // the scans delivered, oldest first
};

void PrintTo(const BufferCase& row, std::ostream* out) { *out << row.name; }

class BufferSize : public Continuous, public testing::WithParamInterface<BufferCase> {};

TEST_P(BufferSize, KeepsAtMostOneMoreThanItsSize) {
  sensor_.setCaptureBufferSize(GetParam().buffer_size);
  runStream(endlessStream(5) + kQuitAnswer);
  std::vector<long> stamps;
  for (int n : GetParam().scans) stamps.push_back(scanStamp(n));
  EXPECT_EQ(delivered(), stamps);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BufferSize,
    testing::Values(BufferCase{"Default", 1, {4, 5}}, BufferCase{"Zero", 0, {5}},
                    BufferCase{"Negative", -3, {5}}, BufferCase{"Three", 3, {2, 3, 4, 5}},
                    BufferCase{"Larger", 10, {1, 2, 3, 4, 5}}),
    [](const testing::TestParamInfo<BufferCase>& instance) { return instance.param.name; });

TEST_F(Continuous, BufferSizeBelongsToTheModeItWasSetIn) {
  sensor_.setCaptureMode(lumo::kSingleShotCapture);
  sensor_.setCaptureBufferSize(10);  // the single-shot mode ignores it
  sensor_.setCaptureMode(lumo::kContinuousCapture);
  runStream(endlessStream(3) + kQuitAnswer);
  EXPECT_EQ(delivered(), (std::vector<long>{scanStamp(2), scanStamp(3)}));
}

TEST_F(Continuous, RemainingTimesFollowTheStoredScans) {
  sensor_.setCaptureTimes(3);
  std::string stream = rimo_encoder::wire(rimo_encoder::acknowledge({"MD", 44, 725, 1, 0, 3}));
  stream += streamScan(1, 2) + streamScan(2, 1);
  runStream(stream);
  EXPECT_EQ(wire_.sent().front(), "MD0044072501003\r");
  EXPECT_EQ(sensor_.remainingCaptureTimes(), 1);
  sensor_.setCaptureMode(lumo::kSingleShotCapture);
  EXPECT_EQ(sensor_.remainingCaptureTimes(), 0) << "the single-shot mode has none";
}

TEST_F(Continuous, LaserOffEndsAnEndlessStream) {
  // The sensor answers the laser-off request at the end of what it is sending.
  wire_.answer("QT", kQuitAnswer);
  EXPECT_EQ(runStream(endlessStream(2)), 0);
  EXPECT_EQ(wire_.sent(), (std::vector<std::string>{kStreamRequest, "QT\r"}));
  EXPECT_EQ(wire_.size(), 0) << "the thread read the answer";
  EXPECT_EQ(delivered(), (std::vector<long>{scanStamp(1), scanStamp(2)}));
}

TEST_F(Continuous, AnEndedStreamStartsAgainWithANewRequest) {
  runStream(endlessStream(1) + kQuitAnswer);
  EXPECT_EQ(delivered(), std::vector<long>{scanStamp(1)});
  sensor_.stopCapture();

  wire_.forgetSent();
  std::string again = rimo_encoder::wire(rimo_encoder::acknowledge({"MD", 44, 725, 1, 0, 0}));
  again += streamScan(7, 0) + kQuitAnswer;
  EXPECT_EQ(runStream(again), 0);
  EXPECT_EQ(wire_.sent().front(), kStreamRequest);
  EXPECT_EQ(delivered(), std::vector<long>{scanStamp(7)});
}

TEST_F(Continuous, SettingsChangedForTheNextRequest) {
  runStream(endlessStream(1) + kQuitAnswer);
  EXPECT_EQ(delivered(), std::vector<long>{scanStamp(1)});
  sensor_.stopCapture();
  sensor_.setCaptureRange(0, 1080);
  sensor_.setCaptureGroupSteps(3);
  sensor_.setCaptureSkipFrames(2);
  sensor_.setCaptureTimes(99);
  wire_.forgetSent();
  runStream(kQuitAnswer);
  EXPECT_EQ(wire_.sent().front(), "MD0000108003299\r");
}

TEST_F(Continuous, UnsentRequestIsReportedAndTriedAgain) {
  wire_.failSends(true);
  std::vector<long> data;
  EXPECT_EQ(sensor_.capture(data, nullptr), 0);
  wire_.waitForSent("MD");
  sensor_.stopCapture();
  EXPECT_STREQ(sensor_.what(), "MD0044072501000\r fail.");

  wire_.failSends(false);
  wire_.clear();
  wire_.forgetSent();
  runStream(endlessStream(1) + kQuitAnswer);
  EXPECT_EQ(delivered(), std::vector<long>{scanStamp(1)});
  EXPECT_STREQ(sensor_.what(), "MD0044072501000\r fail.") << "never reset";
}

// A damaged scan: its sixth line fails the checksum.
std::vector<std::string> brokenScan(int n) {
  std::vector<std::string> broken =
      rimo_encoder::scanResponse({"MD", 44, 725, 1, 0, 0}, scanStamp(n), scanValues(n));
  broken[5].back() = broken[5].back() == '0' ? '1' : '0';
  return broken;
}

// Once a stop is asked for, the first response that is no scan ends the thread (here a
// damaged one); the sensor goes on until "QT" and answers it, and the stop reads that away.
TEST_F(Continuous, AfterAStopADamagedScanEndsTheThreadAndTheStopReadsAwayTheRest) {
  runStream(endlessStream(1) + rimo_encoder::wire(brokenScan(2)) + streamScan(3, 0) + kQuitAnswer);
  EXPECT_EQ(wire_.size(), 0) << "left on the line for the next request to trip over";
  EXPECT_EQ(wire_.sent(), (std::vector<std::string>{kStreamRequest, "QT\r"}));
  EXPECT_EQ(delivered(), std::vector<long>{scanStamp(1)});
  EXPECT_STREQ(sensor_.what(), "no error.");
}

TEST_F(Continuous, AfterAStopAGarbledEchoEndsTheThreadAndLeavesTheControllerUsable) {
  runStream(endlessStream(1) + rimo_encoder::wire({"MD00440725", "99b"}) + streamScan(2, 0) +
            kQuitAnswer);
  EXPECT_EQ(delivered(), std::vector<long>{scanStamp(1)});
  EXPECT_STREQ(sensor_.what(), "no error.");
  EXPECT_EQ(wire_.size(), 0);

  wire_.answer(
      "GD", rimo_encoder::wire(rimo_encoder::scanResponse({"GD", 44, 725, 1}, 9, scanValues(9))));
  sensor_.setCaptureMode(lumo::kSingleShotCapture);
  std::vector<long> data;
  EXPECT_EQ(sensor_.capture(data, nullptr), 726);
  EXPECT_EQ(data, scanData(9));
}

// What comes between two scans of a running stream, and costs only itself: the stream is
// not requested again for it, and the scans around it are delivered.
struct DisturbanceCase {
  const char* name;
  std::string between;  // bytes between scan 1 and scan 3
  std::vector<int> delivered;
};

void PrintTo(const DisturbanceCase& row, std::ostream* out) { *out << row.name; }

// Scan 2 with stray bytes glued to its echo, and a data line that begins with the letters
// of the "QT" echo: read line by line, none of it may pass for the end of the stream.
std::string scanGluedToNoise() {
  std::vector<std::string> scan =
      rimo_encoder::scanResponse({"MD", 44, 725, 1, 0, 0}, scanStamp(2), scanValues(2));
  scan[0] = "x" + scan[0];
  scan[4].replace(0, 2, "QT");
  return rimo_encoder::wire(scan);
}

const DisturbanceCase kDisturbances[] = {
    {"DamagedScan", rimo_encoder::wire(brokenScan(2)), {1, 3}},
    {"StrayLine", "x\n", {1, 3}},
    {"StrayLines", "x\n#%&\nDMIN:20;4\n", {1, 3}},
    {"StrayEmptyLines", "\n\n\n", {1, 3}},
    {"StrayLineBeforeAScan", "x\n" + streamScan(2, 0), {1, 2, 3}},
    {"GarbledEcho", rimo_encoder::wire({"MD00440725", "99b", "0Sk"}), {1, 3}},
    {"NoiseGluedToAnEcho", scanGluedToNoise(), {1, 3}},
    {"Everything",
     "x\n" + rimo_encoder::wire(brokenScan(2)) + "\n" + streamScan(2, 0) + scanGluedToNoise(),
     {1, 2, 3}},
};

class Disturbance : public Continuous, public testing::WithParamInterface<DisturbanceCase> {};

TEST_P(Disturbance, CostsOnlyItself) {
  sensor_.setCaptureBufferSize(10);
  wire_.push(endlessStream(1) + GetParam().between + streamScan(3, 0));
  // The first capture starts the thread, which may have read a scan by the time it looks.
  std::vector<long> data;
  long timestamp = -1;
  std::vector<long> seen;
  if (sensor_.capture(data, &timestamp) > 0) seen.push_back(timestamp);
  wire_.waitForSent("MD");
  // The stream read to its end: the line then stays silent, and the thread ends by itself.
  for (int wait = 0; wait < 10000 && wire_.size() > 0; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(wire_.size(), 0);
  sensor_.stopCapture();
  EXPECT_EQ(wire_.sent(), (std::vector<std::string>{kStreamRequest, "QT\r"}))
      << "the stream was requested once";
  const std::vector<long> rest = delivered();
  seen.insert(seen.end(), rest.begin(), rest.end());
  std::vector<long> stamps;
  for (int n : GetParam().delivered) stamps.push_back(scanStamp(n));
  EXPECT_EQ(seen, stamps);
}

INSTANTIATE_TEST_SUITE_P(Table, Disturbance, testing::ValuesIn(kDisturbances),
                         [](const testing::TestParamInfo<DisturbanceCase>& instance) {
                           return instance.param.name;
                         });

TEST_F(Continuous, AStreamThatEndedOnItsOwnIsReadAwayByTheStop) {
  // The thread ends at the line's silence before anyone stops it, while the sensor streams
  // on: asked to stop, it sends the scan in flight and then its answer to "QT".
  wire_.answer("QT", streamScan(3, 0) + kQuitAnswer);
  wire_.push(endlessStream(1));
  std::vector<long> data;
  sensor_.capture(data, nullptr);
  wire_.waitForSent("MD");
  for (int wait = 0; wait < 10000 && wire_.size() > 0; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(wire_.size(), 0);

  sensor_.stopCapture();
  EXPECT_EQ(wire_.size(), 0);
  EXPECT_EQ(wire_.sent(), (std::vector<std::string>{kStreamRequest, "QT\r"}));

  // The "QT" echo was read: the laser is known to be off, so single shots ask for it and
  // each reads its own answer.
  wire_.answer(
      "GD", rimo_encoder::wire(rimo_encoder::scanResponse({"GD", 44, 725, 1}, 9, scanValues(9))));
  sensor_.setCaptureMode(lumo::kSingleShotCapture);
  wire_.forgetSent();
  for (int shot = 0; shot < 2; ++shot) {
    EXPECT_EQ(sensor_.capture(data, nullptr), 726) << "shot " << shot;
    EXPECT_EQ(data, scanData(9));
    EXPECT_EQ(wire_.size(), 0);
  }
  EXPECT_EQ(wire_.sent(), (std::vector<std::string>{"BM\r", "GD0044072501\r", "GD0044072501\r"}));
}

// On the in-memory connection the caller may queue the answer to its next request behind
// a stream: the stop reads the broken stream away but stops at that answer, also when no
// answer to "QT" comes.
TEST_F(Continuous, ReadingAwayABrokenStreamStopsAtTheNextAnswer) {
  const std::string single =
      rimo_encoder::wire(rimo_encoder::scanResponse({"GD", 44, 725, 1}, 9, scanValues(9)));
  runStream(endlessStream(1) + rimo_encoder::wire(brokenScan(2)) + single);
  EXPECT_EQ(wire_.size(), static_cast<int>(single.size()));

  sensor_.setCaptureMode(lumo::kSingleShotCapture);
  std::vector<long> data;
  EXPECT_EQ(sensor_.capture(data, nullptr), 726);
  EXPECT_EQ(data, scanData(9));
  EXPECT_EQ(wire_.size(), 0);
}

TEST_F(Continuous, SensorOperationsWaitForTheStreamToStop) {
  wire_.push(endlessStream(1) + kQuitAnswer);
  wire_.holdReads("QT");
  std::vector<long> data;
  EXPECT_EQ(sensor_.capture(data, nullptr), 0);
  wire_.waitForSent("MD");

  std::vector<std::string> lines;
  EXPECT_FALSE(sensor_.loadParameter());
  EXPECT_STREQ(sensor_.what(), "capture thread is running.");
  EXPECT_FALSE(sensor_.versionLines(lines));
  EXPECT_FALSE(sensor_.setTimestamp(0));
  EXPECT_FALSE(sensor_.setLaserOutput(true));
  EXPECT_EQ(wire_.sent(), std::vector<std::string>{kStreamRequest});

  sensor_.stopCapture();
  wire_.answer(
      "PP", rimo_encoder::wire(rimo_encoder::parameterResponse(rimo_encoder::defaultParameter())));
  EXPECT_TRUE(sensor_.loadParameter());
}

TEST_F(Continuous, StopRightAfterTheStartNeverLeavesAStreamRunning) {
  // A live sensor streams until it is told to stop: a laser-off request that overtook the
  // stream's own request would leave the stream running and the stop waiting for ever.
  // The capture thread reads the scans as fast as they come while the stop is on its way,
  // and on a busy machine the stop may take a while: only a stream that goes on far longer
  // than any stop takes counts as run away (and then ends, so that a fault cannot hang).
  wire_.answer("QT", kQuitAnswer);
  wire_.streamOn("MD", rimo_encoder::wire(rimo_encoder::acknowledge({"MD", 44, 725, 1, 0, 0})),
                 streamScan(1, 0), 100000);
  for (int round = 0; round < 200; ++round) {
    std::vector<long> data;
    sensor_.capture(data, nullptr);
    sensor_.stopCapture();
    ASSERT_FALSE(wire_.ranAway()) << "round " << round;
    ASSERT_EQ(wire_.size(), 0) << "round " << round << ": an answer left unread";
  }
  EXPECT_STREQ(sensor_.what(), "no error.");
}

// A "QT" lost on the way leaves the stream running: the stop ends all the same, within
// a bound, and asks again.
TEST_F(Continuous, AStopWhoseQuitIsLostAsksAgain) {
  wire_.answer("QT", kQuitAnswer);
  wire_.streamOn("MD", rimo_encoder::wire(rimo_encoder::acknowledge({"MD", 44, 725, 1, 0, 0})),
                 streamScan(1, 0), 100000);
  wire_.loseQuits(1);
  std::vector<long> data;
  sensor_.capture(data, nullptr);
  wire_.waitForSent("MD");
  test_support::finishesWithin(std::chrono::seconds(30), "stopCapture",
                               [this] { sensor_.stopCapture(); });
  EXPECT_FALSE(wire_.ranAway()) << "the stream ran on";
  EXPECT_EQ(wire_.sent(), (std::vector<std::string>{kStreamRequest, "QT\r", "QT\r"}));
  EXPECT_EQ(wire_.size(), 0);
}

// Every path that switches or ends capture stops a running stream first.
struct StopCase {
  const char* name;
  std::function<void(DaxCtrl&)> stop;
  std::vector<std::string> sent;
};

void PrintTo(const StopCase& row, std::ostream* out) { *out << row.name; }

class StopPath : public Continuous, public testing::WithParamInterface<StopCase> {};

TEST_P(StopPath, SendsLaserOffAndWaitsForTheThread) {
  wire_.answer("QT", kQuitAnswer);
  wire_.answer(
      "PP", rimo_encoder::wire(rimo_encoder::parameterResponse(rimo_encoder::defaultParameter())));
  wire_.push(endlessStream(2));
  wire_.holdReads("QT");
  std::vector<long> data;
  ASSERT_EQ(sensor_.capture(data, nullptr), 0);
  wire_.waitForSent("MD");
  GetParam().stop(sensor_);
  EXPECT_EQ(wire_.sent(), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopPath,
    testing::Values(
        StopCase{"StopCapture", [](DaxCtrl& s) { s.stopCapture(); }, {kStreamRequest, "QT\r"}},
        StopCase{"SingleShotMode",
                 [](DaxCtrl& s) { s.setCaptureMode(lumo::kSingleShotCapture); },
                 {kStreamRequest, "QT\r"}},
        StopCase{"OtherMode",
                 [](DaxCtrl& s) { s.setCaptureMode(lumo::kIntensityCapture); },
                 {kStreamRequest, "QT\r"}},
        StopCase{"Disconnect", [](DaxCtrl& s) { s.disconnect(); }, {kStreamRequest, "QT\r"}},
        StopCase{"Connect",
                 [](DaxCtrl& s) { EXPECT_TRUE(s.connect("dummy", 115200)); },
                 {kStreamRequest, "QT\r", "QT\r", "PP\r"}}),
    [](const testing::TestParamInfo<StopCase>& instance) { return instance.param.name; });

// A live line that goes on talking once its stream broke: noise without a line end, so
// that no answer to "QT" ever shows. Bytes that wait before a request are dropped on such
// a line, so the stream comes as the answer to its request.
class BabblingLine : public FakeSensor {
 public:
  bool isConnected() const override { return true; }

  int receive(char* buffer, int count, int timeout) override {
    if (babbling && size() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      push("#%&*+-");
    }
    return FakeSensor::receive(buffer, count, timeout);
  }

  std::atomic<bool> babbling{false};
};

// The stop reads the broken stream away for a few seconds at most. Its "QT" went out, so
// the sensor has stopped and its laser is off: the next single shot switches it on again.
TEST(ContinuousOnALiveLine, StopGivesUpOnALineThatNeverFallsQuiet) {
  BabblingLine wire;
  answerHandshake(wire);
  DaxCtrl sensor;
  sensor.setConnection(&wire);
  ASSERT_TRUE(sensor.connect("dummy", 115200)) << sensor.what();
  sensor.setCaptureMode(lumo::kContinuousCapture);
  wire.forget("QT");
  wire.answer("MD", endlessStream(1) + rimo_encoder::wire(brokenScan(2)));
  wire.babbling = true;
  wire.holdReads("QT");
  std::vector<long> data;
  ASSERT_EQ(sensor.capture(data, nullptr), 0);
  wire.waitForSent("MD");

  std::packaged_task<void()> stop([&] { sensor.stopCapture(); });
  std::future<void> done = stop.get_future();
  std::thread runner(std::move(stop));
  if (done.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
    std::fprintf(stderr, "stopCapture did not return within 15 s\n");
    std::_Exit(1);
  }
  runner.join();

  wire.babbling = false;
  wire.clear();
  wire.forgetSent();
  wire.answer("GD",
              rimo_encoder::wire(rimo_encoder::scanResponse({"GD", 44, 725, 1}, 9, scanValues(9))));
  sensor.setCaptureMode(lumo::kSingleShotCapture);
  EXPECT_EQ(sensor.capture(data, nullptr), 726);
  EXPECT_EQ(wire.sent(), (std::vector<std::string>{"BM\r", "GD0044072501\r"}));
}

TEST(ContinuousDestruction, StopsARunningCaptureFirst) {
  FakeSensor wire;
  answerHandshake(wire);
  auto sensor = std::make_unique<DaxCtrl>();
  sensor->setConnection(&wire);
  ASSERT_TRUE(sensor->connect("dummy", 115200));
  sensor->setCaptureMode(lumo::kContinuousCapture);
  wire.forgetSent();
  wire.push(endlessStream(3));
  wire.holdReads("QT");
  std::vector<long> data;
  ASSERT_EQ(sensor->capture(data, nullptr), 0);
  wire.waitForSent("MD");
  sensor.reset();  // the thread still runs here; it reads its stream's end and is waited for
  EXPECT_EQ(wire.sent(), (std::vector<std::string>{kStreamRequest, "QT\r"}));
  EXPECT_EQ(wire.size(), 0);
}

TEST(ContinuousDestruction, KeepsNothingRunningWhenIdle) {
  FakeSensor wire;
  answerHandshake(wire);
  {
    DaxCtrl sensor;
    sensor.setConnection(&wire);
    ASSERT_TRUE(sensor.connect("dummy", 115200));
    sensor.setCaptureMode(lumo::kContinuousCapture);
    wire.forgetSent();
  }
  EXPECT_TRUE(wire.sent().empty()) << "an idle controller sends nothing when it goes";
}

}  // namespace
