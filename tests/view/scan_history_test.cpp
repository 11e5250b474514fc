// The view's intake: scans from a range sensor become frames of a time-limited history.

#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include <lumo/view/dax_draw_widget.h>
#include "fake_range_sensor.h"
#include "view_probe.h"

namespace {

// Lists the time stamps in the history's own order, so comparing against a plain vector checks
// both which frames stay and that the oldest comes first.
std::vector<int> timestampsOf(const DaxDrawWidget& view) {
  std::vector<int> out;
  for (const ScanFrame& frame : view.history()) out.push_back(frame.timestamp);
  return out;
}

// The three ways a frame comes in share one rule for the history.
enum class Entry { kCaptureScan, kAddScan, kAddPoints };

// Adds a one-point frame whose point tells the frames apart: (0, 1000 + k).
void addFrame(DaxDrawWidget& view, Entry entry, int timestamp, int k) {
  FakeRangeSensor sensor;
  // Angle 0 faces up in the view, so a reading r lands at (0, r). That makes the two sensor
  // entries produce the same point that addPoints is handed directly.
  sensor.direction = [](int) { return 0.0; };
  sensor.max_distance = 100000;
  const std::vector<long> data{1000 + k};
  switch (entry) {
    case Entry::kCaptureScan:
      // captureScan takes the time stamp from the sensor, so it is queued with the scan; the other
      // two entries get it as an argument.
      sensor.queueScan(data, timestamp);
      view.captureScan(&sensor);
      break;
    case Entry::kAddScan:
      view.addScan(data, &sensor, timestamp);
      break;
    case Entry::kAddPoints: {
      // A named vector, because addPoints takes the points out of the caller's vector.
      std::vector<lumo::Point> points{lumo::Point{0, 1000 + k}};
      view.addPoints(points, timestamp);
      break;
    }
  }
}

struct WindowCase {
  const char* name;
  int history_msec;
  std::vector<int> timestamps;
  // kept_after_each[i] holds the time stamps expected once timestamps[i] has come in, oldest
  // first. The test indexes both by the same i, so they need equal lengths.
  std::vector<std::vector<int>> kept_after_each;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
// Declared ahead because PrintTo below calls it before its definition.
std::string entryName(Entry entry);
void PrintTo(Entry entry, std::ostream* os) { *os << entryName(entry); }

class HistoryWindowTest : public testing::TestWithParam<std::tuple<WindowCase, Entry>> {};

// Checks the whole history after each frame, not just at the end, so a frame dropped too late or
// too early shows at the step where it happens.
TEST_P(HistoryWindowTest, KeepsFramesNewerThanTheCutoff) {
  const WindowCase& c = std::get<0>(GetParam());
  const Entry entry = std::get<1>(GetParam());
  DaxDrawWidget view;
  view.setHistoryMsec(c.history_msec);
  for (std::size_t i = 0; i < c.timestamps.size(); ++i) {
    addFrame(view, entry, c.timestamps[i], static_cast<int>(i));
    EXPECT_EQ(timestampsOf(view), c.kept_after_each[i]) << "after the scan at " << c.timestamps[i];
  }
  // Every kept frame still holds its own point.
  const int first = static_cast<int>(c.timestamps.size() - view.history().size());
  // Kept frames are the last ones added, so frame i here was number first + i. In Window300 five
  // come in and three stay: first is 2 and the y values are 1002, 1003 and 1004.
  for (std::size_t i = 0; i < view.history().size(); ++i) {
    const ScanFrame& frame = view.history()[i];
    ASSERT_EQ(frame.points.size(), 1u);
    EXPECT_EQ(frame.points[0].x, 0);
    EXPECT_EQ(frame.points[0].y, 1000 + first + static_cast<int>(i));
  }
}

// A frame stays while its time stamp is greater than the newest minus the window. With 300 ms, the
// scan at 300 puts the cutoff at 0 and drops the frame at 0. A time stamp below the newest empties
// the history first: 1050 after 1100 leaves only 1050, though a cutoff of 750 would keep all
// three. In the last case the cutoff is -2147483649, one below INT_MIN, so every frame stays.
const WindowCase kWindowCases[] = {
    {"NoWindowKeepsTheNewest", 0, {0, 100, 200}, {{0}, {100}, {200}}},
    {"Window300",
     300,
     {0, 100, 200, 300, 400},
     {{0}, {0, 100}, {0, 100, 200}, {100, 200, 300}, {200, 300, 400}}},
    {"FrameAtTheCutoffIsDropped", 100, {0, 99, 100}, {{0}, {0, 99}, {99, 100}}},
    {"EqualTimestampReplaces", 0, {50, 50}, {{50}, {50}}},
    // The sensor's counter wrapped: the window rule alone would keep every old frame.
    {"WrapStartsAfresh",
     300,
     {16777000, 16777200, 5, 105},
     {{16777000}, {16777000, 16777200}, {5}, {5, 105}}},
    {"RestartBelowTheNewestStartsAfresh", 300, {1000, 1100, 1050}, {{1000}, {1000, 1100}, {1050}}},
    // -2 - INT_MAX does not fit 32 bits; wrapped, it would drop every frame.
    {"WideWindowAtTheLowestTimestamp",
     INT_MAX,
     {INT_MIN, INT_MIN + 1, -2},
     {{INT_MIN}, {INT_MIN, INT_MIN + 1}, {INT_MIN, INT_MIN + 1, -2}}},
};

std::string entryName(Entry entry) {
  switch (entry) {
    case Entry::kCaptureScan:
      return "CaptureScan";
    case Entry::kAddScan:
      return "AddScan";
    case Entry::kAddPoints:
      return "AddPoints";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

INSTANTIATE_TEST_SUITE_P(Windows, HistoryWindowTest,
                         testing::Combine(testing::ValuesIn(kWindowCases),
                                          testing::Values(Entry::kCaptureScan, Entry::kAddScan,
                                                          Entry::kAddPoints)),
                         [](const testing::TestParamInfo<std::tuple<WindowCase, Entry>>& instance) {
                           // Test names must be unique within the suite, so both parameters go in,
                           // as in Window300_AddScan.
                           return std::string(std::get<0>(instance.param).name) + "_" +
                                  entryName(std::get<1>(instance.param));
                         });

TEST(CaptureScan, AsksTheSensorInOrderAndPlacesItFacingUp) {
  DaxDrawWidget view;
  FakeRangeSensor sensor;
  sensor.direction = [](int i) { return i == 1 ? M_PI / 2 : 0.0; };
  sensor.queueScan({1000, 1000, 0}, 4321);
  view.captureScan(&sensor);

  // capture is handed an empty vector and a zero time stamp, so nothing left from an earlier scan
  // can pass for new data.
  EXPECT_EQ(sensor.data_sizes_seen, std::vector<std::size_t>{0});
  EXPECT_EQ(sensor.timestamps_seen, std::vector<long>{0});
  // The bounds are asked for once, after the capture, and an angle only for readings within them:
  // the 0 at step 2 never reaches index2rad.
  EXPECT_EQ(sensor.calls, (std::vector<std::string>{"capture", "minDistance", "maxDistance",
                                                    "index2rad(0)", "index2rad(1)"}));
  ASSERT_EQ(view.history().size(), 1u);
  const ScanFrame& frame = view.history().front();
  EXPECT_EQ(frame.timestamp, 4321);
  ASSERT_EQ(frame.points.size(), 2u);
  EXPECT_EQ(frame.points[0].x, 0);
  EXPECT_EQ(frame.points[0].y, 1000);
  // Step 1 points a quarter turn left of straight ahead; with ahead drawn upwards, 1000 mm lands
  // at (-1000, 0).
  EXPECT_EQ(frame.points[1].x, -1000);
  EXPECT_EQ(frame.points[1].y, 0);
}

// No new scan, a failed one, or one without a valid reading: the last picture stays.
struct NoFrameCase {
  const char* name;
  int result;
  // 700 is a valid reading in the first two cases, so only the capture's result can be the reason
  // no frame appears.
  std::vector<long> data;
};

void PrintTo(const NoFrameCase& c, std::ostream* os) { *os << c.name; }

class NoNewFrameTest : public testing::TestWithParam<NoFrameCase> {};

TEST_P(NoNewFrameTest, LeavesTheHistoryAsItWas) {
  DaxDrawWidget view;
  // Long enough for a frame at 20 to join the one at 10, so a wrongly added frame would raise the
  // count to 2.
  view.setHistoryMsec(1000);
  FakeRangeSensor sensor;
  sensor.queueScan({500, 600}, 10);
  view.captureScan(&sensor);
  ASSERT_EQ(view.history().size(), 1u);

  sensor.scans.push_back(FakeRangeSensor::Scan{GetParam().result, GetParam().data, 20});
  view.captureScan(&sensor);
  ASSERT_EQ(view.history().size(), 1u);
  EXPECT_EQ(view.history().front().timestamp, 10);
  EXPECT_EQ(view.history().front().points.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Scans, NoNewFrameTest,
                         testing::Values(NoFrameCase{"NoScanAvailable", 0, {700}},
                                         NoFrameCase{"CaptureFailed", -1, {700}},
                                         NoFrameCase{"NoReadingWithinBounds", 3, {0, 20, 5600}},
                                         NoFrameCase{"EmptyScan", 1, {}}),
                         [](const testing::TestParamInfo<NoFrameCase>& instance) {
                           return instance.param.name;
                         });

TEST(CaptureScan, FailedCaptureAsksNothingElse) {
  DaxDrawWidget view;
  FakeRangeSensor sensor;
  sensor.scans.push_back(FakeRangeSensor::Scan{-1, {1000}, 0});
  view.captureScan(&sensor);
  EXPECT_EQ(sensor.calls, std::vector<std::string>{"capture"});
}

TEST(CaptureScan, NoSensorChangesNothing) {
  DaxDrawWidget view;
  std::vector<lumo::Point> points{lumo::Point{1, 1}};
  // An earlier frame gives the calls without a sensor something to disturb; an empty history could
  // not show a wrongful clear.
  view.addPoints(points, 0);
  view.captureScan(nullptr);
  view.addScan({1000}, nullptr, 5);
  EXPECT_EQ(timestampsOf(view), std::vector<int>{0});
}

TEST(AddPoints, MovesThePointsIntoTheFrame) {
  DaxDrawWidget view;
  std::vector<lumo::Point> points{lumo::Point{1, 2}, lumo::Point{3, 4}};
  view.addPoints(points, 7);
  EXPECT_TRUE(points.empty());
  ASSERT_EQ(view.history().size(), 1u);
  EXPECT_EQ(view.history().front().points.size(), 2u);
  EXPECT_EQ(view.history().front().points[1].x, 3);
}

TEST(AddPoints, EmptyPointsKeepTheHistory) {
  DaxDrawWidget view;
  std::vector<lumo::Point> points{lumo::Point{1, 2}};
  view.addPoints(points, 7);
  std::vector<lumo::Point> none;
  // The default window keeps only the newest frame, so an empty frame let in at 900 would push out
  // the one at 7.
  view.addPoints(none, 900);
  EXPECT_EQ(timestampsOf(view), std::vector<int>{7});
}

// Intake never paints; clear does, once.
TEST(Intake, OnlyClearRepaints) {
  ProbeView view;
  ASSERT_TRUE(view.showAt(300, 200));
  FakeRangeSensor sensor;
  sensor.queueScan({1000}, 1);
  view.captureScan(&sensor);
  view.addScan({1200}, &sensor, 2);
  std::vector<lumo::Point> points{lumo::Point{5, 5}};
  view.addPoints(points, 3);
  EXPECT_EQ(view.paints, 0);
  // Three frames came in at 1, 2 and 3, and without a history window only the last remains.
  EXPECT_EQ(view.history().size(), 1u);

  view.clear();
  // Read straight after the call with no event processing between, so clear has to paint before it
  // returns rather than schedule an update.
  EXPECT_EQ(view.paints, 1);
  EXPECT_TRUE(view.history().empty());
}

}  // namespace
