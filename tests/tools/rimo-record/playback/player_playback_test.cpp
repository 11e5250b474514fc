// A recording of the simulated sensor played in the player's window: every scan it sent is
// on the screen in turn, point for point, with its time stamp, and continuous play waits the
// recorded spacing between them.

#include <QTest>

#include <lumo/geometry/position.h>
#include <lumo/sensor/convert_to_points.h>
#include "player_test_support.h"
#include "recording_test_support.h"

namespace {

using namespace recording_test;

// Points as pairs, which compare and print.
std::vector<std::pair<int, int>> pairs(const std::vector<lumo::Point>& points) {
  std::vector<std::pair<int, int>> out;
  for (const lumo::Point& p : points) out.emplace_back(p.x, p.y);
  return out;
}

class RecordingInThePlayer : public player_test::PlayerTest {
 protected:
  // Records scans from the simulated sensor into log_.
  void recordScans(const std::vector<std::string>& mode, int scans) {
    const rimo_status::Status started = sim_.start();
    ASSERT_TRUE(started.ok()) << started.text();
    std::vector<std::string> arguments{sim_.devicePath(), "-o", log_, "--scans",
                                       std::to_string(scans)};
    arguments.insert(arguments.end(), mode.begin(), mode.end());
    ChildProgram recording(RIMO_RECORD_TOOL, arguments, scratch_.file("messages"));
    ASSERT_EQ(recording.wait(60), 0) << recording.messages();
  }

  // What the view shows of scene scan n.
  std::vector<lumo::Point> pointsOf(int n) {
    std::vector<lumo::Point> points;
    lumo::convertToPoints(points, &engine().sensor_, sim_.sceneScan(n),
                          lumo::Position{0, 0, lumo::deg(90)});
    return points;
  }

  void expectShown(int n) {
    ASSERT_FALSE(engine().draw_widget_.history().empty()) << "scan " << n;
    const ScanFrame& shown = engine().draw_widget_.history().back();
    EXPECT_EQ(shown.timestamp, sim_.scanTimestamp(n)) << "scan " << n;
    EXPECT_EQ(pairs(shown.points), pairs(pointsOf(n))) << "scan " << n;
  }

  void playsEveryScan(int scans) {
    openWindow(QString::fromStdString(log_));
    for (int n = 0; n < scans; ++n) {
      expectShown(n);
      if (n + 1 < scans) {
        ASSERT_TRUE(playbackEnabled()) << "scan " << n;
        QTest::mouseClick(nextButton(), Qt::LeftButton);
      }
    }
    EXPECT_FALSE(playbackEnabled()) << "no scan after the last";
  }

  ScratchFolder scratch_{"recording-in-the-player"};
  std::string log_ = scratch_.file("recorded.log");
  rimo_sim::PtySensor sim_;
};

TEST_F(RecordingInThePlayer, ShowsEveryScanOfAContinuousRecording) {
  recordScans({"--mode", "continuous"}, 8);
  playsEveryScan(8);
}

TEST_F(RecordingInThePlayer, ShowsEveryScanOfSingleShots) {
  recordScans({"--mode", "single", "--interval", "30"}, 6);
  playsEveryScan(6);
}

TEST_F(RecordingInThePlayer, PlaysAtTheRecordedSpacing) {
  recordScans({"--mode", "single", "--interval", "150"}, 4);
  openWindow(QString::fromStdString(log_));
  QTest::mouseClick(continuousButton(), Qt::LeftButton);  // shows scan 1, scan 2 pending
  expectShown(1);
  ASSERT_TRUE(engine().timer_.isActive());
  const long spacing = sim_.scanTimestamp(2) - sim_.scanTimestamp(1);
  EXPECT_GE(spacing, 140) << "about the interval asked for";
  EXPECT_EQ(engine().timer_.interval(), spacing);
}

}  // namespace
