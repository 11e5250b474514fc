// rimo-live's window on the simulated sensor: the scene at the right pixels, every scan of
// the stream drawn, the picture held, the pointer read out, a recording that plays and
// survives a stop signal, and no sensor where the window looks for one.

#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "live_test_support.h"
#include "rimo-live/close_on_signal.h"

namespace live_test {
namespace {

using recording_test::PlayedScan;
namespace fs = std::filesystem;

// Matches picture and scan both ways: the held frame's time stamp leads back to the scan the
// sensor sent, whose computed pixels are then compared with the red pixels actually painted. One
// direction alone would miss either lost points or points drawn where none belong.
TEST_F(LiveTest, ShowsTheScenesScanAtItsPixels) {
  rimo_sim::PtySensor& sim = startSensor();
  openWindow(sim.devicePath());
  constexpr double kZoom = 35.0;  // [mm per pixel]: the whole room in view
  live().view_->setZoomRatio(kZoom);
  ASSERT_TRUE(until([&] { return drawing(3); })) << live().message_->text().toStdString();
  // Held before anything is read, so the history and the grabbed picture belong to the same scan;
  // a running stream could replace it in between.
  live().pause_action_->trigger();
  QTest::qWait(50);  // a repaint already asked for
  ASSERT_FALSE(live().view_->history().empty());
  const int n = sentWith(sim, live().view_->history().back().timestamp);
  ASSERT_GE(n, 0) << "the newest picture is a scan the sensor sent";

  const QImage picture = live().view_->grabPainted();
  const Pixels expected = scenePixels(sim, n, picture.width(), picture.height(), kZoom);
  // An empty expectation would pass both shares below, since 0 >= 0 holds.
  ASSERT_GT(expected.size(), 100u) << "enough of the scan in view to compare";
  const Pixels red = pixelsWhere(picture, isRed);
  // near() accepts a neighbour one pixel away, which absorbs rounding; the two per cent left over
  // is for the rest. With 500 expected pixels, 490 must be found.
  size_t found = 0, explained = 0;
  for (const auto& [column, row] : expected) found += near(red, column, row);
  for (const auto& [column, row] : red) explained += near(expected, column, row);
  EXPECT_GE(found, expected.size() * 98 / 100) << "points of the scan missing";
  EXPECT_GE(explained, red.size() * 98 / 100) << "points that are not the scan's";
}

// Compares how far two independent counters, the sensor's and the window's, move over the same
// stretch of time.
TEST_F(LiveTest, DrawsEveryScanOfTheStream) {
  rimo_sim::PtySensor& sim = startSensor();
  openWindow(sim.devicePath());
  ASSERT_TRUE(until([&] { return drawing(); }));
  const int sent_before = sim.scansSent();
  const long drawn_before = live().scans_drawn_;
  // Waits with the event loop running; a plain sleep would keep the window from drawing anything.
  QTest::qWait(3000);
  const int sent = sim.scansSent() - sent_before;
  const long drawn = live().scans_drawn_ - drawn_before;
  EXPECT_GE(sent, 15) << "ten a second";
  // A scan or two on their way at either end.
  EXPECT_GE(drawn, sent - 2) << sent << " sent";
  // With 30 sent, 28 to 32 drawn pass. This upper limit catches scans counted twice.
  EXPECT_LE(drawn, sent + 2) << sent << " sent";
}

TEST_F(LiveTest, PauseHoldsThePictureWhileTheSensorGoesOn) {
  rimo_sim::PtySensor& sim = startSensor();
  openWindow(sim.devicePath());
  ASSERT_TRUE(until([&] { return drawing(); }));
  live().pause_action_->trigger();
  // The count is taken only after the event loop has run once more, so that work queued before the
  // pause is not mistaken for drawing during it.
  QTest::qWait(20);
  const long held = live().scans_drawn_;
  const int held_timestamp = live().view_->history().back().timestamp;
  const int sent = sim.scansSent();
  // Three more scans must leave the sensor first, otherwise an unchanged count would prove
  // nothing.
  ASSERT_TRUE(until([&] { return sim.scansSent() >= sent + 3; }));
  EXPECT_EQ(live().scans_drawn_, held);
  EXPECT_EQ(live().view_->history().back().timestamp, held_timestamp);
  live().pause_action_->trigger();
  EXPECT_TRUE(until([&] { return live().scans_drawn_ > held; })) << "drawing again";
}

TEST_F(LiveTest, ReadsOutThePointerAndZoomsAsThePlayerDoes) {
  rimo_sim::PtySensor& sim = startSensor();
  openWindow(sim.devicePath());
  ASSERT_TRUE(until([&] { return drawing(); }));
  DaxDrawWidget* view = live().view_;
  const QPoint centre(view->width() / 2, view->height() / 2);
  // Fifty pixels right of the sensor: at 20 mm per pixel the label must read x = 1000 mm and y = 0
  // mm, each within 40 mm.
  const QPoint right = centre + QPoint(50, 0);
  QMouseEvent move(QEvent::MouseMove, right, view->mapToGlobal(right), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  const QString shown = live().position_label_->text();
  double x = 0, y = 0;
  // sscanf returns the number of values converted, so 2 means that both coordinates were read.
  ASSERT_EQ(std::sscanf(shown.toStdString().c_str(), "x %lf mm, y %lf mm", &x, &y), 2)
      << shown.toStdString();
  EXPECT_NEAR(x, 50 * view->zoomRatio(), 2 * view->zoomRatio());
  EXPECT_NEAR(y, 0, 2 * view->zoomRatio());

  const double before = view->zoomRatio();
  // An angle delta of 120 is one notch of an ordinary wheel. The check below asks only that the
  // zoom changes, not in which direction.
  QWheelEvent wheel(QPointF(centre), QPointF(view->mapToGlobal(centre)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  EXPECT_NE(view->zoomRatio(), before);
}

TEST_F(LiveTest, RecordsALogThatPlaysTheScansSent) {
  rimo_sim::PtySensor& sim = startSensor();
  openWindow(sim.devicePath());
  ASSERT_TRUE(until([&] { return drawing(3); }));
  live().record_action_->trigger();
  ASSERT_TRUE(live().record_action_->isChecked()) << recordingText();
  const QString log = live().log_path_;
  // Waits for scans written rather than drawn, because the log's content is what gets compared.
  ASSERT_TRUE(until([&] { return live().live_.recorder().scansWritten() >= 5; }));
  // The same action ends the recording, before the log is read back.
  live().record_action_->trigger();
  EXPECT_FALSE(live().record_action_->isChecked());
  EXPECT_TRUE(live().recording_label_->fullText().startsWith("Recorded to " + log))
      << recordingText();
  EXPECT_TRUE(streaming()) << "the picture goes on";

  const std::vector<PlayedScan> played = recording_test::playedScans(log.toStdString());
  ASSERT_GE(played.size(), 5u);
  const int first = sentWith(sim, played[0].timestamp);
  ASSERT_GE(first, 0);
  for (size_t k = 0; k < played.size(); ++k) {
    // Played scans must follow one another without a gap: if the first is scan 4, the third must
    // be scan 6. A scan lost, repeated or out of order fails from there on.
    const int n = first + static_cast<int>(k);
    EXPECT_EQ(played[k].data, sim.sceneScan(n)) << "scan " << k;
    EXPECT_EQ(played[k].timestamp, sim.scanTimestamp(n)) << "scan " << k;
  }
  std::ifstream text(log.toStdString());
  std::string line;
  std::getline(text, line);
  EXPECT_EQ(line, "PP") << "the sensor's parameters come first";
}

// Ctrl-C, a closed terminal or kill while a recording runs: the window closes as its close
// button does, and the program, ending then, keeps the recording.
TEST_F(LiveTest, AStopSignalClosesTheWindowAndKeepsTheRecording) {
  rimo_sim::PtySensor& sim = startSensor();
  openWindow(sim.devicePath());
  // Has to exist before the signal is raised, since SIGTERM's default action would end the test
  // program itself.
  const CloseOnSignal close_on_signal(*window_);
  ASSERT_TRUE(until([&] { return drawing(3); }));
  live().record_action_->trigger();
  const QString log = live().log_path_;
  ASSERT_TRUE(until([&] { return live().live_.recorder().scansWritten() >= 3; }));
  ASSERT_EQ(::raise(SIGTERM), 0);
  // The close is waited for with the event loop running instead of being expected as soon as
  // raise() returns.
  EXPECT_TRUE(until([&] { return !window_->isVisible(); }));
  // Destroys the window as the end of the program would, before the log is played.
  window_.reset();
  EXPECT_GE(recording_test::playedScans(log.toStdString()).size(), 3u);
}

TEST_F(LiveTest, NoSensorThereSaysSo) {
  openWindow("/dev/rimo-no-such-port");
  ASSERT_TRUE(until([&] { return showsMessage() && live().connect_button_->isVisible(); }));
  const QString message = live().message_->text();
  EXPECT_TRUE(message.startsWith("Cannot connect to /dev/rimo-no-such-port: "))
      << message.toStdString();
  // Guards against a doubled full stop where the reason joins the sentence.
  EXPECT_FALSE(message.contains("..")) << message.toStdString();
  // Comparing the whole list also fails when the same message is reported twice.
  EXPECT_EQ(reports_, QStringList{message}) << "told once on standard error too";
  live().record_action_->trigger();
  EXPECT_FALSE(live().record_action_->isChecked()) << "nothing to record";
}

// Runs only where the environment names a port; an empty value counts as none. The baud rate falls
// back to 115200, and the wait is twice the usual ten seconds.
TEST_F(LiveTest, RealSensorIsShown) {
  const char* port = std::getenv("RIMO_SENSOR_PORT");
  if (port == nullptr || *port == '\0') GTEST_SKIP() << "RIMO_SENSOR_PORT names no sensor";
  const char* rate = std::getenv("RIMO_SENSOR_BAUDRATE");
  openWindow(port, rate != nullptr ? std::atol(rate) : 115200);
  EXPECT_TRUE(until([&] { return drawing(10); }, 20000)) << live().message_->text().toStdString();
}

}  // namespace
}  // namespace live_test
