// The controller on its owner's thread: defaults, the step-angle conversion, connecting,
// the single-shot capture, the request formats, the time-stamp synchronisation and the
// behaviour before any connect.

#include <lumo/sensor/dax_ctrl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dax_ctrl_p.h"
#include "encoder/rimo_encoder.h"
#include "fake_sensor.h"

namespace {

using lumo::DaxCtrl;
using lumo::SensorParameter;
using rimo_encoder::RangeEcho;

constexpr double kPi = 3.141592653589793;
const std::string kNoError = "no error.";

// The default count is the number of steps from 44 to 725, 725 - 44 + 1 = 682. The values rise by
// one, so a shifted or repeated reading shows up in a comparison.
std::vector<long> readings(long first_value, int count = 682) {
  std::vector<long> values;
  for (int i = 0; i < count; ++i) values.push_back(first_value + i);
  return values;
}

// What capture delivers for values from step `first` on: zeros before it, then the values,
// each repeated for its group.
std::vector<long> byStep(int first, const std::vector<long>& values, int group = 1) {
  // The index in the result is the step number: with first = 44 and 682 values the vector has 726
  // entries and the first value sits at index 44.
  std::vector<long> data(static_cast<size_t>(first), 0);
  for (long value : values) data.insert(data.end(), static_cast<size_t>(group), value);
  return data;
}

// The header always announces steps 44 to 725, so the caller must supply a matching number of
// values: 682 for groups of one, 341 for groups of two.
std::string scan(const std::vector<long>& values, long timestamp, int group = 1) {
  return rimo_encoder::wire(rimo_encoder::scanResponse({"GD", 44, 725, group}, timestamp, values));
}

TEST(DaxCtrlDefaults, MaxScanLinesSaturatesAtTheLargestStep) {
  DaxCtrl sensor;
  lumo::SensorParameter parameter;
  // The number of lines is the last step plus one, which would overflow int here.
  parameter.areaMax = std::numeric_limits<int>::max();
  sensor.setParameter(parameter);
  EXPECT_EQ(sensor.maxScanLines(), std::numeric_limits<int>::max());
}

TEST(DaxCtrlDefaults, BeforeAnyConnect) {
  DaxCtrl sensor;
  EXPECT_STREQ(sensor.what(), "no error.");
  // Follows from the default 600 rpm: 60000 ms / 600 = 100 ms per turn.
  EXPECT_EQ(sensor.scanMsec(), 100);
  EXPECT_EQ(sensor.maxScanLines(), 1);
  EXPECT_EQ(sensor.minDistance(), 0);
  EXPECT_EQ(sensor.maxDistance(), 0);
  EXPECT_EQ(sensor.captureMode(), 0);
  EXPECT_EQ(sensor.remainingCaptureTimes(), 0);
  EXPECT_EQ(sensor.connection(), nullptr);
  EXPECT_FALSE(sensor.isConnected());
  const SensorParameter parameter = sensor.parameter();
  EXPECT_EQ(parameter.model, "");
  EXPECT_EQ(parameter.areaResolution, 0);
  EXPECT_EQ(parameter.scanRpm, 600);
  // No resolution yet: the direction of a step is not a number.
  EXPECT_FALSE(std::isfinite(sensor.index2rad(0)));
  // Dividing by a resolution of 0 can give NaN or an infinity, depending on the step; isfinite is
  // false for both.
  EXPECT_FALSE(std::isfinite(sensor.index2rad(10)));
  // The other way round the result is an int, which can hold neither NaN nor infinity, so a
  // definite 0 is expected.
  EXPECT_EQ(sensor.rad2index(1.0), 0);
  // A sensor is a root frame of its own.
  EXPECT_EQ(sensor.parent(), nullptr);
  EXPECT_TRUE(sensor.children().empty());
}

TEST(DaxCtrlDefaults, DeletesThroughTheSensorInterface) {
  // The pointer has the interface type, so the reset below destroys the controller through the
  // virtual destructor of RangeSensor.
  std::unique_ptr<lumo::RangeSensor> sensor = std::make_unique<DaxCtrl>();
  EXPECT_STREQ(sensor->what(), "no error.");
  sensor.reset();
}

// The sensor operations before any connect: the handler has no connection yet, also when
// one was set on the controller (it reaches the handler at the next connect).
struct UnconnectedCase {
  const char* name;
  // Returns true if the operation reported failure in its own way, as -1 or false, and left
  // untouched whatever outputs the row checks.
  std::function<bool(DaxCtrl&)> fails;
};

void PrintTo(const UnconnectedCase& row, std::ostream* out) { *out << row.name; }

class BeforeConnect : public testing::TestWithParam<UnconnectedCase> {};

TEST_P(BeforeConnect, FailsWithNoConnectionAndSendsNothing) {
  for (bool with_connection : {false, true}) {
    FakeSensor wire;
    // The handshake is answered, so an empty list of sent commands means that nothing was tried,
    // not that a try went unanswered.
    answerHandshake(wire);
    // Declared after wire and therefore destroyed before it, while the connection it was given
    // still exists.
    DaxCtrl sensor;
    if (with_connection) sensor.setConnection(&wire);
    EXPECT_TRUE(GetParam().fails(sensor)) << "with a connection set: " << with_connection;
    EXPECT_STREQ(sensor.what(), "no connection.");
    EXPECT_TRUE(wire.sent().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, BeforeConnect,
    testing::Values(UnconnectedCase{"Capture",
                                    [](DaxCtrl& s) {
                                      std::vector<long> data{1, 2};
                                      long timestamp = 5;
                                      return s.capture(data, &timestamp) == -1 &&
                                             data == std::vector<long>{1, 2} && timestamp == 5;
                                    }},
                    UnconnectedCase{"ContinuousCapture",
                                    [](DaxCtrl& s) {
                                      s.setCaptureMode(lumo::kContinuousCapture);
                                      std::vector<long> data;
                                      return s.capture(data, nullptr) == -1;
                                    }},
                    UnconnectedCase{"LaserOn", [](DaxCtrl& s) { return !s.setLaserOutput(true); }},
                    UnconnectedCase{"LaserOff",
                                    [](DaxCtrl& s) { return !s.setLaserOutput(false); }},
                    UnconnectedCase{"Timestamp", [](DaxCtrl& s) { return !s.setTimestamp(0); }},
                    UnconnectedCase{"LoadParameter", [](DaxCtrl& s) { return !s.loadParameter(); }},
                    UnconnectedCase{"VersionLines",
                                    [](DaxCtrl& s) {
                                      std::vector<std::string> lines;
                                      return !s.versionLines(lines) && lines.empty();
                                    }}),
    [](const testing::TestParamInfo<UnconnectedCase>& instance) { return instance.param.name; });

TEST(DaxCtrlDefaults, StoppingBeforeAnyConnectIsHarmless) {
  DaxCtrl sensor;
  sensor.setCaptureMode(lumo::kContinuousCapture);
  sensor.stopCapture();
  sensor.disconnect();
  sensor.setCaptureMode(lumo::kSingleShotCapture);
  EXPECT_STREQ(sensor.what(), "no error.");
}

// Step geometry

class StepGeometry : public testing::Test {
 protected:
  // Setting the parameters directly gives the geometry without a connection: 1024 steps to a turn,
  // step 384 at the front, steps 0 to 725.
  StepGeometry() { sensor_.setParameter(rimo_encoder::defaultParameter()); }
  DaxCtrl sensor_;
};

// The angle is (index - 384) * 2 pi / 1024, so step 640 is 256 steps or a quarter turn to the
// left. The offsets used are powers of two, which keeps the results exact enough for EXPECT_EQ.
// Step 896 lies past the last step 725 and still converts, as this direction is not clamped.
TEST_F(StepGeometry, IndexToRadians) {
  EXPECT_EQ(sensor_.index2rad(384), 0.0);
  EXPECT_EQ(sensor_.index2rad(640), kPi / 2);
  EXPECT_EQ(sensor_.index2rad(128), -kPi / 2);
  EXPECT_EQ(sensor_.index2rad(896), kPi);
  EXPECT_EQ(sensor_.index2rad(385), 6.283185307179586 / 1024);
}

// The offset from the front is truncated first and 384 added after: -1.5 steps become -1 and give
// 383. The sum is then held within 0 and 725: -pi is -512 steps, or index -128, and ends at 0. For
// 1e12 the offset is about 1.6e14 steps, beyond int, so the limit has to be applied before the
// conversion to int.
TEST_F(StepGeometry, RadiansToIndexTruncatesAndClamps) {
  struct Row {
    const char* name;
    double radian;
    int index;
  };
  const double step = 6.283185307179586 / 1024;
  const Row rows[] = {
      {"Front", 0.0, 384},
      {"Left", kPi / 2, 640},
      {"Right", -kPi / 2, 128},
      {"AlmostOneStepLeft", 0.9 * step, 384},
      {"AlmostOneStepRight", -0.9 * step, 384},  // toward zero, not toward minus infinity
      {"OneAndAHalfStepsRight", -1.5 * step, 383},
      {"BehindOnTheRight", -kPi, 0},
      {"HugeNegative", -1e12, 0},
      {"HugePositive", 1e12, 725},
      {"MinusInfinity", -std::numeric_limits<double>::infinity(), 0},
      {"PlusInfinity", std::numeric_limits<double>::infinity(), 725},
      {"NotANumber", std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Row& row : rows) EXPECT_EQ(sensor_.rad2index(row.radian), row.index) << row.name;
}

TEST_F(StepGeometry, LimitsComeFromTheParameters) {
  EXPECT_EQ(sensor_.minDistance(), 20);
  EXPECT_EQ(sensor_.maxDistance(), 5600);
  EXPECT_EQ(sensor_.maxScanLines(), 726);
  struct Row {
    int rpm;
    int msec;
  };
  // The time is 60000 / rpm in whole milliseconds: 7 rpm gives 8571 and 60001 rpm gives 0, as the
  // quotient has no lower limit. Speeds of 0 and below give 1 instead of dividing.
  for (const Row row : {Row{600, 100}, Row{0, 1}, Row{-5, 1}, Row{7, 8571}, Row{60001, 0}}) {
    SensorParameter parameter = rimo_encoder::defaultParameter();
    parameter.scanRpm = row.rpm;
    sensor_.setParameter(parameter);
    EXPECT_EQ(sensor_.scanMsec(), row.msec) << row.rpm << " rpm";
  }
}

// Connected to the fake sensor with the player's parameters.
class Connected : public testing::Test {
 protected:
  void SetUp() override {
    // The answers must be in place before connect, which exchanges the handshake at once.
    answerHandshake(wire_);
    sensor_.setConnection(&wire_);
    // A fatal failure in SetUp keeps the test body from running on an unconnected controller.
    ASSERT_TRUE(sensor_.connect("dummy", 115200)) << sensor_.what();
    // Drops the handshake commands, so each test sees only the requests it causes itself.
    wire_.forgetSent();
  }

  // The requests one capture sends.
  std::vector<std::string> captureSends() {
    wire_.forgetSent();
    std::vector<long> data;
    // The result is ignored, as the request is recorded whether or not a scan answers it. The
    // first capture after connecting also sends BM, which is why callers look at the last entry.
    sensor_.capture(data, nullptr);
    return wire_.sent();
  }

  // Declared before sensor_ so that it outlives it: the controller keeps a plain pointer to this
  // object and must not delete it.
  FakeSensor wire_;
  DaxCtrl sensor_;
};

TEST_F(Connected, ConnectReadsTheParametersAndTheMeasurableSteps) {
  const SensorParameter parameter = sensor_.parameter();
  EXPECT_EQ(parameter.model, "DAX-17KQ(Velmar Systems Co.,Ltd.)");
  EXPECT_EQ(parameter.areaMin, 44);
  EXPECT_EQ(parameter.areaMax, 725);
  EXPECT_EQ(sensor_.connection(), &wire_);
  EXPECT_STREQ(sensor_.what(), "no error.");
  std::vector<long> data;
  // No GD answer has been prepared. A request that was sent but brought no scan counts 0; -1 is
  // kept for a capture that failed.
  EXPECT_EQ(sensor_.capture(data, nullptr), 0);
  // The request is GD, begin 0044, end 0725 and group 01, closed by a carriage return.
  EXPECT_EQ(wire_.sent(), (std::vector<std::string>{"BM\r", "GD0044072501\r"}));
}

TEST_F(Connected, ConnectKeepsTheOtherCaptureSettings) {
  sensor_.setCaptureGroupSteps(3);
  // This range does not survive the next connect, which sets it to the measurable steps 44 to 725
  // again; the group of 3 stays and appears as the final 03.
  sensor_.setCaptureRange(1, 2);
  ASSERT_TRUE(sensor_.connect("dummy", 115200));
  wire_.forgetSent();
  std::vector<long> data;
  sensor_.capture(data, nullptr);
  EXPECT_EQ(wire_.sent().back(), "GD0044072503\r");
}

TEST_F(Connected, FailedConnectKeepsParametersAndRange) {
  sensor_.setCaptureRange(100, 200);
  SensorParameter shorter = rimo_encoder::defaultParameter();
  shorter.scanRpm = 1200;
  std::vector<std::string> seven = rimo_encoder::parameterResponse(shorter);
  // One line short, the response must be rejected as a whole. Had its 1200 rpm been taken over,
  // scanMsec would be 50 below instead of 100.
  seven.pop_back();
  wire_.answer("PP", rimo_encoder::wire(seven));
  EXPECT_FALSE(sensor_.connect("dummy", 115200));
  EXPECT_STREQ(sensor_.what(), "Invalid PP response.");
  EXPECT_EQ(sensor_.scanMsec(), 100);

  // Without an answer to QT no baud rate is found, so this attempt fails before the parameters are
  // read.
  wire_.forget("QT");
  EXPECT_FALSE(sensor_.connect("dummy", 115200));
  EXPECT_STREQ(sensor_.what(), "baudrate is not detected.");
  EXPECT_EQ(sensor_.parameter().areaMax, 725);

  wire_.forgetSent();
  std::vector<long> data;
  sensor_.capture(data, nullptr);
  // The range of 100 to 200 set at the start is still in use, so neither failed connect reset it.
  EXPECT_EQ(wire_.sent().back(), "GD0100020001\r");
}

TEST_F(Connected, LoadParameterReplacesOnlyTheParameters) {
  sensor_.setCaptureRange(100, 200);
  SensorParameter faster = rimo_encoder::defaultParameter();
  faster.scanRpm = 1200;
  // The new last step changes maxScanLines to 701 but not the capture range, which only connect
  // and setParameter take from the parameters.
  faster.areaMax = 700;
  wire_.answer("PP", rimo_encoder::wire(rimo_encoder::parameterResponse(faster)));
  ASSERT_TRUE(sensor_.loadParameter());
  EXPECT_EQ(sensor_.scanMsec(), 50);
  EXPECT_EQ(sensor_.maxScanLines(), 701);

  // A refused request leaves the parameters of the last successful load in place, so the scan time
  // stays at 60000 / 1200 = 50 ms.
  wire_.answer("PP", rimo_encoder::wire({"PP", "01Q"}));
  EXPECT_FALSE(sensor_.loadParameter());
  EXPECT_STREQ(sensor_.what(), "PP fail.");
  EXPECT_EQ(sensor_.scanMsec(), 50);

  wire_.forgetSent();
  std::vector<long> data;
  sensor_.capture(data, nullptr);
  EXPECT_EQ(wire_.sent().back(), "GD0100020001\r");
}

// Parameters no sensor sends, each in a block whose checksums hold: the controller refuses
// them, on connect and on a later read alike, and keeps the ones in force; every scan
// decoded with them would show nothing or nonsense.
struct ImplausibleCase {
  const char* name;
  void (*change)(SensorParameter& parameter);
  const char* what;
};
void PrintTo(const ImplausibleCase& row, std::ostream* out) { *out << row.name; }

class Implausible : public Connected, public testing::WithParamInterface<ImplausibleCase> {};

TEST_P(Implausible, ParametersAreRefusedAndTheOnesInForceStay) {
  const ImplausibleCase& row = GetParam();
  sensor_.setCaptureRange(100, 200);
  SensorParameter implausible = rimo_encoder::defaultParameter();
  implausible.distanceMax = 4000;  // so that taking them would show
  row.change(implausible);
  wire_.answer("PP", rimo_encoder::wire(rimo_encoder::parameterResponse(implausible)));

  EXPECT_FALSE(sensor_.loadParameter());
  EXPECT_STREQ(sensor_.what(), row.what);
  EXPECT_EQ(sensor_.maxDistance(), 5600);
  EXPECT_EQ(sensor_.parameter().areaResolution, 1024);
  EXPECT_EQ(captureSends().back(), "GD0100020001\r") << "the capture range stays";

  EXPECT_FALSE(sensor_.connect("dummy", 115200));
  EXPECT_STREQ(sensor_.what(), row.what);
  EXPECT_EQ(sensor_.maxDistance(), 5600);
  EXPECT_EQ(captureSends().back(), "GD0100020001\r");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Implausible,
    testing::Values(
        ImplausibleCase{"ResolutionZero", [](SensorParameter& p) { p.areaResolution = 0; },
                        "implausible parameters: ARES 0 steps in a turn."},
        ImplausibleCase{"NegativeResolution", [](SensorParameter& p) { p.areaResolution = -1024; },
                        "implausible parameters: ARES -1024 steps in a turn."},
        ImplausibleCase{"MinimumAtTheMaximum", [](SensorParameter& p) { p.distanceMin = 4000; },
                        "implausible parameters: DMIN 4000 not below DMAX 4000."},
        ImplausibleCase{"MaximumBelowTheMinimum", [](SensorParameter& p) { p.distanceMax = 0; },
                        "implausible parameters: DMIN 20 not below DMAX 0."},
        ImplausibleCase{"FirstStepAfterTheLast", [](SensorParameter& p) { p.areaMin = 726; },
                        "implausible parameters: AMIN 726 beyond AMAX 725."},
        ImplausibleCase{"LastStepBeyondTheResolution", [](SensorParameter& p) { p.areaMax = 1024; },
                        "implausible parameters: AMAX 1024 beyond the resolution ARES 1024."},
        ImplausibleCase{"FrontBeyondTheResolution", [](SensorParameter& p) { p.areaFront = 1500; },
                        "implausible parameters: AFRT 1500 beyond the resolution ARES 1024."},
        ImplausibleCase{"NegativeMinimum", [](SensorParameter& p) { p.distanceMin = -5; },
                        "implausible parameters: DMIN -5 is negative."},
        ImplausibleCase{"NegativeFirstStep", [](SensorParameter& p) { p.areaMin = -1; },
                        "implausible parameters: AMIN -1 is negative."},
        ImplausibleCase{"NegativeFront", [](SensorParameter& p) { p.areaFront = -384; },
                        "implausible parameters: AFRT -384 is negative."},
        ImplausibleCase{"NegativeSpeed", [](SensorParameter& p) { p.scanRpm = -600; },
                        "implausible parameters: SCAN -600 is negative."}),
    [](const testing::TestParamInfo<ImplausibleCase>& instance) { return instance.param.name; });

// The edges of what a sensor may send are taken.
TEST_F(Connected, ParametersAtTheEdgesAreTaken) {
  SensorParameter edges = rimo_encoder::defaultParameter();
  edges.distanceMin = 0;
  edges.distanceMax = 1;
  edges.areaMin = 1023;
  edges.areaMax = 1023;
  edges.areaFront = 0;
  edges.scanRpm = 0;
  wire_.answer("PP", rimo_encoder::wire(rimo_encoder::parameterResponse(edges)));
  ASSERT_TRUE(sensor_.loadParameter()) << sensor_.what();
  EXPECT_EQ(sensor_.maxDistance(), 1);
  EXPECT_EQ(sensor_.maxScanLines(), 1024);
}

TEST_F(Connected, SetParameterAlsoSetsTheRange) {
  SensorParameter narrow = rimo_encoder::defaultParameter();
  narrow.areaMin = 10;
  narrow.areaMax = 20;
  // In contrast to loadParameter, this replaces the capture range with areaMin and areaMax, so the
  // next request asks for steps 10 to 20.
  sensor_.setParameter(narrow);
  EXPECT_EQ(sensor_.parameter().areaMin, 10);
  EXPECT_EQ(captureSends().back(), "GD0010002001\r");
}

TEST_F(Connected, DisconnectKeepsEverythingForTheNextConnect) {
  sensor_.setCaptureGroupSteps(2);
  sensor_.disconnect();
  EXPECT_EQ(sensor_.connection(), &wire_);
  EXPECT_EQ(sensor_.parameter().areaMax, 725);
  // No setConnection is needed before connecting again, because the controller kept its pointer
  // over the disconnect.
  ASSERT_TRUE(sensor_.connect("dummy", 115200));
  EXPECT_EQ(captureSends().back(), "GD0044072502\r");
}

TEST(DaxCtrlSerial, ConnectWithoutAConnectionCreatesOneSerialConnectionOnce) {
  DaxCtrl sensor;
  EXPECT_FALSE(sensor.connect("rimo-test-no-such-port", 115200));
  EXPECT_STRNE(sensor.what(), "no error.");
  // Kept to compare identity: a second connect must reuse this object, and so must a connect after
  // a foreign connection has been taken away.
  lumo::Connection* serial = sensor.connection();
  ASSERT_NE(serial, nullptr);
  EXPECT_FALSE(sensor.isConnected());
  EXPECT_FALSE(sensor.connect("rimo-test-no-such-port", 115200));
  EXPECT_EQ(sensor.connection(), serial);

  FakeSensor wire;
  answerHandshake(wire);
  sensor.setConnection(&wire);
  EXPECT_TRUE(sensor.connect("dummy", 115200));
  // Null means going back to the connection the controller owns. wire is declared after sensor and
  // is destroyed first, and by then connection() is the owned one again.
  sensor.setConnection(nullptr);
  EXPECT_FALSE(sensor.connect("rimo-test-no-such-port", 115200));
  EXPECT_EQ(sensor.connection(), serial) << "the owned connection is used again";
}

// Single-shot capture

TEST_F(Connected, SingleShotSwitchesTheLaserOnOnceAndDecodesTheScan) {
  const std::vector<long> values = readings(1000);
  wire_.answer("GD", scan(values, 4321));
  std::vector<long> data;
  long timestamp = 0;
  // The count is the size of data, including the 44 zeros before the first measured step: 44 + 682
  // = 726.
  EXPECT_EQ(sensor_.capture(data, &timestamp), 726);
  EXPECT_EQ(data, byStep(44, values));
  EXPECT_EQ(timestamp, 4321);
  EXPECT_EQ(sensor_.capture(data, nullptr), 726) << "without a time stamp destination";
  // BM goes out with the first capture only; the second sends just its scan request.
  EXPECT_EQ(wire_.sent(), (std::vector<std::string>{"BM\r", "GD0044072501\r", "GD0044072501\r"}));
}

TEST_F(Connected, SingleShotWithGroupedSteps) {
  sensor_.setCaptureGroupSteps(2);
  // 682 steps in groups of two are 341 values. Each is written to both of its steps, so the count
  // is still 726.
  const std::vector<long> values = readings(200, 341);
  wire_.answer("GD", scan(values, 1, 2));
  std::vector<long> data;
  EXPECT_EQ(sensor_.capture(data, nullptr), 44 + 682);
  EXPECT_EQ(data, byStep(44, values, 2));
  EXPECT_EQ(wire_.sent().back(), "GD0044072502\r");
}

TEST_F(Connected, SingleShotLaserRefusedStillRequests) {
  // The laser command is answered with an error code. The capture goes on regardless and leaves
  // what() alone.
  wire_.answer("BM", rimo_encoder::wire(rimo_encoder::simpleResponse("BM", 1)));
  wire_.answer("GD", scan(readings(1), 1));
  std::vector<long> data;
  EXPECT_EQ(sensor_.capture(data, nullptr), 726);
  EXPECT_STREQ(sensor_.what(), "no error.");
}

TEST_F(Connected, SingleShotNothingOrDamagedCountsWhatWasDecoded) {
  std::vector<long> data{9, 9};
  long timestamp = 77;
  // With no response at all, data is emptied but the time stamp keeps its old value. After a
  // failed send, by contrast, data is kept too.
  EXPECT_EQ(sensor_.capture(data, &timestamp), 0);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(timestamp, 77);

  // The second data line carries a wrong checksum: the 21 whole values of the first
  // 64-character line are kept.
  std::vector<std::string> lines = rimo_encoder::scanResponse({"GD", 44, 725, 1}, 55, readings(1));
  // Entries 0 to 2 are the echo, the status and the time stamp, so entry 4 is the second data
  // line. Swapping its last character for a different one is sure to break the checksum.
  lines[4].back() = lines[4].back() == '0' ? '1' : '0';
  wire_.answer("GD", rimo_encoder::wire(lines));
  // A value takes three characters, so a line of 64 holds 21 and the start of another, which is
  // lost with the damaged line. The time stamp came before the damage and is still delivered.
  EXPECT_EQ(sensor_.capture(data, &timestamp), 44 + 21);
  EXPECT_EQ(timestamp, 55);
  // The player drops what a broken response left behind, as here, before the next one.
  wire_.clear();

  wire_.answer("GD", rimo_encoder::wire({"GD004407250", "00P"}));  // an echo one short
  EXPECT_EQ(sensor_.capture(data, &timestamp), 0);
  EXPECT_STREQ(sensor_.what(), "no error.") << "a count of 0 is no failure";
  wire_.clear();

  wire_.answer("GD", scan(readings(5), 66));
  EXPECT_EQ(sensor_.capture(data, &timestamp), 726);
  EXPECT_EQ(timestamp, 66);
}

// capture reports only a count; the controller passes on how the handler read the
// response, so that a caller can say what was wrong with it.
TEST_F(Connected, TheLastReceptionSaysWhereAResponseWentWrong) {
  std::vector<std::string> lines = rimo_encoder::scanResponse({"GD", 44, 725, 1}, 55, readings(1));
  lines[5].back() = lines[5].back() == '0' ? '1' : '0';
  wire_.answer("GD", rimo_encoder::wire(lines));
  std::vector<long> data;
  // Two intact lines give 128 characters, which are 42 whole values and two characters left over.
  EXPECT_EQ(sensor_.capture(data, nullptr), 44 + 42);
  lumo::RangeReception reception = sensor_.lastReception();
  EXPECT_EQ(reception.result, lumo::ChecksumMismatch);
  // Lines are counted from the echo as 0, so this is the index of the entry damaged above.
  EXPECT_EQ(reception.checksum_line, 5);
  EXPECT_EQ(reception.values, 42);
  EXPECT_EQ(reception.expected_values, 682);
  wire_.clear();

  wire_.answer("GD", scan(readings(5), 66));
  EXPECT_EQ(sensor_.capture(data, nullptr), 726);
  reception = sensor_.lastReception();
  EXPECT_EQ(reception.result, lumo::GxReply);
  // -1 stands for no damaged line; 0 could not, because it is the number of the echo.
  EXPECT_EQ(reception.checksum_line, -1);
  EXPECT_EQ(reception.values, reception.expected_values);
}

TEST_F(Connected, SingleShotSendFailureReportsTheRequest) {
  wire_.failSends(true);
  std::vector<long> data{3};
  // A failed send returns -1 and leaves data as it was, while a request without an answer returns
  // 0 and empties it.
  EXPECT_EQ(sensor_.capture(data, nullptr), -1);
  EXPECT_STREQ(sensor_.what(), "Send command:GD0044072501\r fail.");
  EXPECT_EQ(data, std::vector<long>{3});

  wire_.failSends(false);
  wire_.answer("GD", scan(readings(1), 1));
  EXPECT_EQ(sensor_.capture(data, nullptr), 726);
  // A successful capture does not clear the message, so a caller has to judge by the returned
  // count and read what() only after a failure.
  EXPECT_STREQ(sensor_.what(), "Send command:GD0044072501\r fail.") << "never reset";
}

TEST_F(Connected, OverlongRequestIsSentCutOff) {
  sensor_.setCaptureRange(10000, 725);
  // The request has room for 13 characters, the length of the regular form. A begin of five digits
  // makes it 14, and the closing carriage return is lost.
  EXPECT_EQ(captureSends().back(), "GD10000072501");
}

// Request formats, straight from the modes.

struct RequestCase {
  const char* name;
  int mode;  // 0 single shot, 1 continuous, 2 intensity
  int begin;
  int end;
  int group;
  int skip;
  int times;
  std::string request;
};

void PrintTo(const RequestCase& row, std::ostream* out) { *out << row.name; }

class RequestFormat : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestFormat, FillsTheTemplateAndCutsWhatDoesNotFit) {
  const RequestCase& row = GetParam();
  // The state is filled directly, without a controller or a connection, so values that no connect
  // would produce can be formatted too.
  DaxCtrl::pImpl state;
  state.begin_index_ = row.begin;
  state.end_index_ = row.end;
  state.group_steps_ = row.group;
  state.skip_frames_ = row.skip;
  state.times_ = row.times;
  // The order must match the mode numbers of RequestCase, which index this array.
  const DaxCtrl::pImpl::Capture* modes[] = {&state.manual_capture_, &state.auto_capture_,
                                            &state.intensity_capture_};
  EXPECT_EQ(modes[row.mode]->createCaptureCommand(), row.request);
}

// Single-shot requests are cut at 13 characters and streaming ones at 16, so a field one digit too
// wide pushes out the carriage return. With times = 100 the text is MD, 0044, 0725, 01, 0 and 100,
// already 16 characters. A negative begin still fits, since the sign counts toward the four
// places: -001. The intensity request ignores the settings altogether.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestFormat,
    testing::Values(RequestCase{"SingleAfterConnect", 0, 44, 725, 1, 0, 0, "GD0044072501\r"},
                    RequestCase{"SingleZeroes", 0, 0, 0, 0, 0, 0, "GD0000000000\r"},
                    RequestCase{"SingleIgnoresSkipAndTimes", 0, 1, 2, 3, 4, 5, "GD0001000203\r"},
                    RequestCase{"SingleNegativeBegin", 0, -1, 725, 1, 0, 0, "GD-001072501\r"},
                    RequestCase{"SingleBeginTooWide", 0, 10000, 725, 1, 0, 0, "GD10000072501"},
                    RequestCase{"SingleGroupTooWide", 0, 44, 725, 100, 0, 0, "GD00440725100"},
                    RequestCase{"StreamAfterConnect", 1, 44, 725, 1, 0, 0, "MD0044072501000\r"},
                    RequestCase{"StreamSkipAndTimes", 1, 44, 725, 1, 3, 5, "MD0044072501305\r"},
                    RequestCase{"StreamTimesTooWide", 1, 44, 725, 1, 0, 100, "MD00440725010100"},
                    RequestCase{"StreamBeginTooWide", 1, 10000, 725, 1, 0, 0, "MD10000072501000"},
                    RequestCase{"StreamSkipTooWide", 1, 44, 725, 1, 10, 0, "MD00440725011000"},
                    RequestCase{"IntensityHasFixedValues", 2, 44, 725, 3, 1, 9,
                                "ME0000000102001\r"}),
    [](const testing::TestParamInfo<RequestCase>& instance) { return instance.param.name; });

// Modes

TEST_F(Connected, UnknownModeNumberKeepsTheModeButStopsWithLaserOff) {
  sensor_.setCaptureMode(5);
  // The number is stored and reported although it selects no new way of capturing, so
  // captureMode() alone does not tell which one is in use.
  EXPECT_EQ(sensor_.captureMode(), 5);
  wire_.answer("GD", scan(readings(1), 1));
  std::vector<long> data;
  EXPECT_EQ(sensor_.capture(data, nullptr), 726) << "still the single-shot mode";
  wire_.forgetSent();
  sensor_.stopCapture();
  // Stopping goes by the stored number: being other than 0, it switches the laser off, which takes
  // two QT commands.
  EXPECT_EQ(wire_.sent(), (std::vector<std::string>{"QT\r", "QT\r"}));
}

TEST_F(Connected, SingleShotModeStopsWithoutSending) {
  sensor_.setLaserOutput(true);
  wire_.forgetSent();
  sensor_.stopCapture();
  sensor_.setCaptureMode(lumo::kSingleShotCapture);
  EXPECT_TRUE(wire_.sent().empty());
}

TEST_F(Connected, IntensityModeCapturesNothing) {
  sensor_.setCaptureMode(lumo::kIntensityCapture);
  EXPECT_EQ(sensor_.captureMode(), 2);
  std::vector<long> data{4, 5};
  long timestamp = 10;
  EXPECT_EQ(sensor_.capture(data, &timestamp), -1);
  EXPECT_EQ(data, (std::vector<long>{4, 5}));
  EXPECT_EQ(timestamp, 10);
  EXPECT_STREQ(sensor_.what(), "no error.");
  EXPECT_EQ(sensor_.remainingCaptureTimes(), 0);
  EXPECT_TRUE(wire_.sent().empty());
}

TEST_F(Connected, CaptureWithIntensityIsNotSupported) {
  std::vector<lumo::RangeIntensity> data(3);
  data[1].distance = 7;
  long timestamp = 100;
  EXPECT_EQ(sensor_.captureWithIntensity(data, &timestamp), -1);
  EXPECT_EQ(data.size(), 3u);
  EXPECT_EQ(data[1].distance, 7);
  EXPECT_EQ(timestamp, 100) << "the offset is still 0";
  // The time stamp destination may be null here as well.
  EXPECT_EQ(sensor_.captureWithIntensity(data, nullptr), -1);
  EXPECT_TRUE(wire_.sent().empty());
}

// Laser, version, time stamps

TEST_F(Connected, SetLaserOutputAlwaysSends) {
  EXPECT_TRUE(sensor_.setLaserOutput(true));
  EXPECT_TRUE(sensor_.setLaserOutput(true));
  EXPECT_TRUE(sensor_.setLaserOutput(false));
  // Three calls make four commands, because switching off sends QT twice. BM is repeated even
  // though the laser is already on; the controller does not skip the second call.
  EXPECT_EQ(wire_.sent(), (std::vector<std::string>{"BM\r", "BM\r", "QT\r", "QT\r"}));
  wire_.clear();

  wire_.answer("BM", rimo_encoder::wire(rimo_encoder::simpleResponse("BM", 1)));
  EXPECT_FALSE(sensor_.setLaserOutput(true));
  EXPECT_STREQ(sensor_.what(), "no error.") << "reported by the result alone";
}

TEST_F(Connected, VersionLinesAreAppended) {
  wire_.answer("VV", rimo_encoder::wire({"VV", "00P", "VEND:Velmar;?", "FIRM:2.0;?"}));
  // The entry put in beforehand shows that the lines are added behind what the caller already has.
  std::vector<std::string> lines{"kept"};
  EXPECT_TRUE(sensor_.versionLines(lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"kept", "VEND:Velmar;?", "FIRM:2.0;?"}));
  // Without an answer the call returns false and leaves no message.
  wire_.forget("VV");
  EXPECT_FALSE(sensor_.versionLines(lines));
  EXPECT_STREQ(sensor_.what(), "no error.");
}

class Timestamps : public Connected {
 protected:
  void SetUp() override {
    // The base fixture has to connect first; it also drops the handshake commands, so the tests
    // start with an empty list.
    Connected::SetUp();
    wire_.answer("TM0", rimo_encoder::wire(rimo_encoder::simpleResponse("TM0")));
    // The sensor's clock reads 5000, sent as four encoded characters and a checksum.
    wire_.answer("TM1",
                 rimo_encoder::wire(
                     {"TM1", "00P", rimo_encoder::withChecksum(rimo_encoder::encode(5000, 4))}));
    wire_.answer("TM2", rimo_encoder::wire(rimo_encoder::simpleResponse("TM2")));
  }

  // The time stamp a capture reports for a scan the sensor stamped `sensor_time`.
  long reported(long sensor_time) {
    // Replaces the prepared scan, so each call can give the sensor a different time.
    wire_.answer("GD", scan(readings(1), sensor_time));
    std::vector<long> data;
    long timestamp = 0;
    sensor_.capture(data, &timestamp);
    return timestamp;
  }
};

TEST_F(Timestamps, SynchronisedStampsAreInTheCallersTimeBase) {
  ASSERT_TRUE(sensor_.setTimestamp(1000));
  EXPECT_EQ(wire_.sent(), (std::vector<std::string>{"TM0\r", "TM1\r", "TM2\r"}));
  // 100 ms after the sensor's 5000 is 100 ms after the caller's 1000, less the time the
  // read of the sensor's clock took.
  const long stamp = reported(5100);
  // Only an upper limit can be given, because the time the clock read took varies from run to run.
  // Without any conversion the stamp would be 5100 and fail here.
  EXPECT_LE(stamp, 1100);
  EXPECT_GT(stamp, 0);
  EXPECT_STREQ(sensor_.what(), "no error.");
}

TEST_F(Timestamps, OffsetAppliesToEveryCaptureThatReturns) {
  ASSERT_TRUE(sensor_.setTimestamp(1000));
  // With no delay in the clock read this would be 5100 - 1100 = 4000; taking it from a capture
  // includes the actual delay.
  const long offset = 5100 - reported(5100);  // sensor time minus caller time
  wire_.forget("GD");
  std::vector<long> data;
  long timestamp = 0;
  EXPECT_EQ(sensor_.capture(data, &timestamp), 0);
  // The offset is subtracted from whatever the caller's variable holds, here 0, even though no
  // scan wrote to it. The stamp therefore means something only when the count shows a scan.
  EXPECT_EQ(timestamp, -offset) << "also when no scan came";
  std::vector<lumo::RangeIntensity> intensities;
  timestamp = 0;
  // The unsupported capture applies the offset to the variable too, although it returns -1.
  EXPECT_EQ(sensor_.captureWithIntensity(intensities, &timestamp), -1);
  EXPECT_EQ(timestamp, -offset);
}

TEST(DaxCtrlTimestamps, FailuresReportByTheResultAlone) {
  struct Row {
    const char* name;
    const char* silent;  // the command left unanswered
    bool result;
    std::vector<std::string> sent;
    bool offset_set;  // the sensor's clock was read
  };
  // If entering is refused nothing more is sent. If the clock cannot be read, the mode is still
  // left with TM2 and the result is true, without an offset. If leaving fails the result is false,
  // yet the offset is already in use. The result alone therefore does not tell whether stamps are
  // converted.
  const Row rows[] = {
      {"EnterRefused", "TM0", false, {"TM0\r"}, false},
      {"ReadFails", "TM1", true, {"TM0\r", "TM1\r", "TM2\r"}, false},
      {"LeaveRefused", "TM2", false, {"TM0\r", "TM1\r", "TM2\r"}, true},
  };
  for (const Row& row : rows) {
    // Each row gets its own wire and controller, so an offset set in one row cannot reach the
    // next.
    FakeSensor wire;
    answerHandshake(wire);
    wire.answer("TM0", rimo_encoder::wire(rimo_encoder::simpleResponse("TM0")));
    wire.answer("TM1",
                rimo_encoder::wire(
                    {"TM1", "00P", rimo_encoder::withChecksum(rimo_encoder::encode(5000, 4))}));
    wire.answer("TM2", rimo_encoder::wire(rimo_encoder::simpleResponse("TM2")));
    // Taken away after the answers are prepared, so exactly one of the three commands stays
    // silent.
    wire.forget(row.silent);
    DaxCtrl sensor;
    sensor.setConnection(&wire);
    ASSERT_TRUE(sensor.connect("dummy", 115200));
    wire.forgetSent();
    EXPECT_EQ(sensor.setTimestamp(1000), row.result) << row.name;
    EXPECT_EQ(wire.sent(), row.sent) << row.name;
    EXPECT_STREQ(sensor.what(), "no error.") << row.name;

    wire.answer("GD", scan(readings(1), 5100));
    std::vector<long> data;
    long timestamp = 0;
    sensor.capture(data, &timestamp);
    if (row.offset_set) {
      EXPECT_LE(timestamp, 1100) << row.name;
    } else {
      // With no offset the sensor's own time comes through unchanged.
      EXPECT_EQ(timestamp, 5100) << row.name;
    }
  }
}

}  // namespace
