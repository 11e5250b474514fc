// rimo-live's window on the simulated sensor: the scene at the right pixels, every scan of
// the stream drawn, the picture held, the pointer read out, a recording that plays and
// survives a stop signal, and a sensor that vanishes shown as a message without the window
// ever waiting for the line, then connected again.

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

// Limits instead of one exact colour, so shades close to red count as well.
bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80; }

using Pixels = std::set<std::pair<int, int>>;

// Looks at the pixel and its eight neighbours, which allows for a difference of one pixel from
// rounding.
bool near(const Pixels& pixels, int column, int row) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (pixels.count({column + dx, row + dy})) return true;
  return false;
}

// Where scene scan n must show in a picture of width x height at zoom mm per pixel: the
// sensor at the centre, its front up, every reading strictly between the distance limits.
Pixels scenePixels(const rimo_sim::PtySensor& sim, int n, int width, int height, double zoom) {
  const lumo::SensorParameter p = sim.parameter();
  const std::vector<long> scan = sim.sceneScan(n);
  Pixels pixels;
  for (int step = p.areaMin; step <= p.areaMax; ++step) {
    const double r = static_cast<double>(scan[static_cast<size_t>(step)]);
    if (r <= p.distanceMin || r >= p.distanceMax) continue;
    // At step areaFront the angle is a quarter turn, so the reading points straight up. With r =
    // 3500 and 35 mm per pixel in a picture 400 high, y / zoom is 100 and the row is 399 - 300 =
    // 99, a hundred rows above the middle.
    const double angle = (step - p.areaFront) * 6.283185307179586 / p.areaResolution + M_PI / 2;
    // Cut to whole millimetres first and scaled to pixels after that; the other order could land
    // on a neighbouring pixel.
    const int x = static_cast<int>(std::cos(angle) * r);
    const int y = static_cast<int>(std::sin(angle) * r);
    const int column = static_cast<int>(std::floor(width / 2 + x / zoom));
    // Image rows count downwards while y grows upwards, hence the subtraction.
    const int row = height - 1 - static_cast<int>(std::floor(height / 2 + y / zoom));
    // The outermost pixels are left out, just as the search for red pixels leaves them out.
    if (column >= 1 && column < width - 1 && row >= 1 && row < height - 1) {
      pixels.insert({column, row});
    }
  }
  return pixels;
}

// The scene scan that went out with this time stamp; -1 for none.
int sentWith(const rimo_sim::PtySensor& sim, long timestamp) {
  // Searches from the newest scan back, so if a time stamp occurred twice the later scan would be
  // found.
  for (int n = sim.scansSent() - 1; n >= 0; --n) {
    if (sim.scanTimestamp(n) == timestamp) return n;
  }
  return -1;
}

TEST_F(LiveTest, ShowsTheScenesScanAtItsPixels) {
  rimo_sim::PtySensor& sim = startSensor();
  openWindow(sim.devicePath());
  constexpr double kZoom = 35.0;  // [mm per pixel]: the whole room in view
  live().view_->setZoomRatio(kZoom);
  ASSERT_TRUE(until([&] { return drawing(3); })) << live().message_->text().toStdString();
  // Paused so that the history and the painted picture stay on the same scan while they are
  // compared.
  live().pause_action_->trigger();
  QTest::qWait(50);  // a repaint already asked for
  ASSERT_FALSE(live().view_->history().empty());
  const int n = sentWith(sim, live().view_->history().back().timestamp);
  ASSERT_GE(n, 0) << "the newest picture is a scan the sensor sent";

  const QImage picture = live().view_->grabPainted();
  const Pixels expected = scenePixels(sim, n, picture.width(), picture.height(), kZoom);
  // With no expected points, the share of points found below would hold trivially.
  ASSERT_GT(expected.size(), 100u) << "enough of the scan in view to compare";
  Pixels red;
  for (int row = 1; row < picture.height() - 1; ++row)
    for (int column = 1; column < picture.width() - 1; ++column)
      if (isRed(picture.pixel(column, row))) red.insert({column, row});
  size_t found = 0, explained = 0;
  // Compared both ways: points of the scan that were not drawn lower found, and red pixels that
  // belong to no reading lower explained.
  for (const auto& [column, row] : expected) found += near(red, column, row);
  for (const auto& [column, row] : red) explained += near(expected, column, row);
  // Integer arithmetic: of 150 expected points 147 must be found, so three may be missing.
  EXPECT_GE(found, expected.size() * 98 / 100) << "points of the scan missing";
  EXPECT_GE(explained, red.size() * 98 / 100) << "points that are not the scan's";
}

TEST_F(LiveTest, DrawsEveryScanOfTheStream) {
  rimo_sim::PtySensor& sim = startSensor();
  openWindow(sim.devicePath());
  ASSERT_TRUE(until([&] { return drawing(); }));
  // The sensor and the window count from different starts, so only the growth of the two counts is
  // compared.
  const int sent_before = sim.scansSent();
  const long drawn_before = live().scans_drawn_;
  // This wait keeps the event loop running; a plain sleep would stop the window from drawing.
  QTest::qWait(3000);
  const int sent = sim.scansSent() - sent_before;
  const long drawn = live().scans_drawn_ - drawn_before;
  // Half of the thirty scans due in three seconds, which leaves room for a slow machine.
  EXPECT_GE(sent, 15) << "ten a second";
  // A scan or two on their way at either end.
  EXPECT_GE(drawn, sent - 2) << sent << " sent";
  EXPECT_LE(drawn, sent + 2) << sent << " sent";
}

TEST_F(LiveTest, PauseHoldsThePictureWhileTheSensorGoesOn) {
  rimo_sim::PtySensor& sim = startSensor();
  openWindow(sim.devicePath());
  ASSERT_TRUE(until([&] { return drawing(); }));
  live().pause_action_->trigger();
  // Lets events already under way settle before the count to be held is read.
  QTest::qWait(20);
  const long held = live().scans_drawn_;
  const int held_timestamp = live().view_->history().back().timestamp;
  const int sent = sim.scansSent();
  // The sensor must send at least three more scans, otherwise an unchanged picture would prove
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
  // Fifty pixels to the right at the same height, so x should read 50 times the zoom and y about
  // 0. At 35 mm per pixel that is 1750 mm, give or take 70.
  const QPoint right = centre + QPoint(50, 0);
  QMouseEvent move(QEvent::MouseMove, right, view->mapToGlobal(right), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // sendEvent() returns after the event is handled, so the label can be read at once.
  QApplication::sendEvent(view, &move);
  const QString shown = live().position_label_->text();
  double x = 0, y = 0;
  // Both numbers must be parsed, which also fixes the wording of the label up to the second value.
  ASSERT_EQ(std::sscanf(shown.toStdString().c_str(), "x %lf mm, y %lf mm", &x, &y), 2)
      << shown.toStdString();
  EXPECT_NEAR(x, 50 * view->zoomRatio(), 2 * view->zoomRatio());
  EXPECT_NEAR(y, 0, 2 * view->zoomRatio());

  const double before = view->zoomRatio();
  // An angle of 120 is one notch of a usual mouse wheel.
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
  // The action stays checked only if the recording really began; the label tells why when it did
  // not.
  ASSERT_TRUE(live().record_action_->isChecked()) << live().recording_label_->text().toStdString();
  const QString log = live().log_path_;
  // Counts the scans written, not those drawn, so the log is sure to hold five before the
  // recording ends.
  ASSERT_TRUE(until([&] { return live().live_.recorder().scansWritten() >= 5; }));
  live().record_action_->trigger();
  EXPECT_FALSE(live().record_action_->isChecked());
  EXPECT_TRUE(live().recording_label_->text().startsWith("Recorded to " + log))
      << live().recording_label_->text().toStdString();
  EXPECT_TRUE(streaming()) << "the picture goes on";

  const std::vector<PlayedScan> played = recording_test::playedScans(log.toStdString());
  ASSERT_GE(played.size(), 5u);
  // The recording starts somewhere in the stream, so its first scan is located by time stamp. From
  // there each entry must be the next scan sent; a lost or repeated one shifts the rest and fails
  // the comparison.
  const int first = sentWith(sim, played[0].timestamp);
  ASSERT_GE(first, 0);
  for (size_t k = 0; k < played.size(); ++k) {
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
  // Has to exist before the signal is raised, since by default SIGTERM would end the test program.
  const CloseOnSignal close_on_signal(*window_);
  ASSERT_TRUE(until([&] { return drawing(3); }));
  live().record_action_->trigger();
  const QString log = live().log_path_;
  ASSERT_TRUE(until([&] { return live().live_.recorder().scansWritten() >= 3; }));
  ASSERT_EQ(::raise(SIGTERM), 0);
  // The window closes through the event loop, so the test waits for it instead of checking right
  // after raise().
  EXPECT_TRUE(until([&] { return !window_->isVisible(); }));
  // Destroying the window stands for the end of the program; the log is read only after that.
  window_.reset();
  EXPECT_GE(recording_test::playedScans(log.toStdString()).size(), 3u);
}

TEST_F(LiveTest, AVanishedSensorShowsAMessageAndConnectsAgain) {
  // The process number keeps test runs side by side from sharing a link.
  const std::string link = "/tmp/rl-" + std::to_string(::getpid());
  rimo_sim::PtySensor& first = startSensor();
  // create_symlink() throws if the name exists, so a link left by an earlier run goes first.
  fs::remove(link);
  fs::create_symlink(first.devicePath(), link);
  // The window knows only the link, so another sensor can later be put behind the same name.
  openWindow(link);
  ASSERT_TRUE(until([&] { return drawing(); }));
  live().record_action_->trigger();
  ASSERT_TRUE(until([&] { return live().live_.recorder().scansWritten() >= 2; }));

  // The event loop ticks all along: the longest pause between two ticks tells whether the
  // window waited for the line anywhere.
  QTimer ticker;
  auto last_tick = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longest{};
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    // Any work that blocks the event loop delays the next tick and shows up as a longer gap.
    longest = std::max(longest, now - last_tick);
    last_tick = now;
  });
  ticker.start(10);
  // Stopped in the middle of a recording, so the message has to report both the lost sensor and
  // the saved log.
  first.stop();
  ASSERT_TRUE(until([&] { return showsMessage() && live().connect_button_->isVisible(); }));
  ticker.stop();
  const std::string message = live().message_->text().toStdString();
  EXPECT_NE(message.find("stopped answering"), std::string::npos) << message;
  EXPECT_NE(message.find("Recorded to"), std::string::npos) << "the recording is kept: " << message;
  EXPECT_TRUE(live().view_->history().empty()) << "no frozen picture";
  EXPECT_FALSE(live().record_action_->isChecked());
  // The timer is due every 10 ms; the wide limit allows for a busy machine but not for a blocking
  // wait on the line.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 1500)
      << "the window waited for the line";

  rimo_sim::PtySensor& second = startSensor();
  fs::remove(link);
  fs::create_symlink(second.devicePath(), link);
  // The count may include scans of the first sensor, so new drawing is measured from here.
  const long drawn = live().scans_drawn_;
  QTest::mouseClick(live().connect_button_, Qt::LeftButton);
  EXPECT_TRUE(until([&] { return drawing(drawn + 2); })) << live().message_->text().toStdString();
  EXPECT_FALSE(showsMessage());
  ASSERT_FALSE(live().view_->history().empty());
  // The time stamp must be one the second sensor sent, which ties the new picture to the new
  // connection.
  EXPECT_GE(sentWith(second, live().view_->history().back().timestamp), 0);
  fs::remove(link);
}

TEST_F(LiveTest, NoSensorThereSaysSo) {
  openWindow("/dev/rimo-no-such-port");
  ASSERT_TRUE(until([&] { return showsMessage() && live().connect_button_->isVisible(); }));
  const std::string message = live().message_->text().toStdString();
  EXPECT_NE(message.find("Cannot connect to /dev/rimo-no-such-port"), std::string::npos) << message;
  // Without a connection the action must fall back to unchecked.
  live().record_action_->trigger();
  EXPECT_FALSE(live().record_action_->isChecked()) << "nothing to record";
}

TEST_F(LiveTest, RealSensorIsShown) {
  const char* port = std::getenv("RIMO_SENSOR_PORT");
  // Runs only where the environment names a port, and an empty value counts as none.
  if (port == nullptr || *port == '\0') GTEST_SKIP() << "RIMO_SENSOR_PORT names no sensor";
  const char* rate = std::getenv("RIMO_SENSOR_BAUDRATE");
  // Uses 115200 baud unless the environment gives another rate.
  openWindow(port, rate != nullptr ? std::atol(rate) : 115200);
  // Allows 20 seconds, twice the usual limit, for ten scans from real hardware.
  EXPECT_TRUE(until([&] { return drawing(10); }, 20000)) << live().message_->text().toStdString();
}

}  // namespace
}  // namespace live_test
