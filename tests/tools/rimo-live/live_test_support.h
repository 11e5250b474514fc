#pragma once

// The live window on the simulated sensor, waits that keep the event loop running, and
// where the scene's scans must show in the window's picture.

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "recording_test_support.h"
#include "rimo-live/live_window.h"
#include "rimo-live/live_window_p.h"

namespace live_test {

// Runs the event loop until condition holds, at most timeout_msec.
template <typename Condition>
bool until(Condition condition, int timeout_msec = 10000) {
  return QTest::qWaitFor(condition, timeout_msec);
}

class LiveTest : public testing::Test {
 protected:
  void TearDown() override { window_.reset(); }

  rimo_sim::PtySensor& startSensor() {
    sims_.push_back(std::make_unique<rimo_sim::PtySensor>());
    const rimo_status::Status started = sims_.back()->start();
    EXPECT_TRUE(started.ok()) << started.text();
    return *sims_.back();
  }

  LiveWindow& openWindow(const std::string& device, long baudrate = 115200) {
    LiveWindow::Options options;
    options.device = QString::fromStdString(device);
    options.baudrate = baudrate;
    options.record_folder = QString::fromStdString(record_folder_.string());
    options.report = [this](const QString& text) { reports_ << text; };
    window_ = std::make_unique<LiveWindow>(options);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
  }

  // A key as the user presses it: the window's shortcuts work in the active window only.
  void press(Qt::Key key) {
    window_->activateWindow();
    QApplication::setActiveWindow(window_.get());
    ASSERT_EQ(QApplication::activeWindow(), window_.get());
    QTest::keyClick(window_.get(), key);
  }

  // Starts a recording once the window draws; its path.
  QString record() {
    EXPECT_TRUE(until([&] { return drawing(); })) << message();
    live().record_action_->trigger();
    EXPECT_TRUE(live().record_action_->isChecked()) << recordingText();
    return live().log_path_;
  }

  LiveWindow::pImpl& live() { return liveState(*window_); }
  bool streaming() { return live().state_ == LiveWindow::pImpl::State::Streaming; }
  // Streaming, with at least scans drawn.
  bool drawing(long scans = 1) { return streaming() && live().scans_drawn_ >= scans; }
  bool showsMessage() { return live().pages_->currentIndex() == 1; }
  std::string message() { return live().message_->text().toStdString(); }
  std::string recordingText() { return live().recording_label_->fullText().toStdString(); }

  ScratchFolder folder_{"rimo-live"};
  std::filesystem::path record_folder_ = folder_.path();
  std::vector<std::unique_ptr<rimo_sim::PtySensor>> sims_;
  std::unique_ptr<LiveWindow> window_;
  QStringList reports_;  // what the window told besides itself, as standard error gets it
};

using Pixels = std::set<std::pair<int, int>>;

inline bool near(const Pixels& pixels, int column, int row) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (pixels.count({column + dx, row + dy})) return true;
  return false;
}

// Where scene scan n must show in a picture of width x height at zoom mm per pixel: the
// sensor at the centre, its front up, every reading strictly between the distance limits.
inline Pixels scenePixels(const rimo_sim::PtySensor& sim, int n, int width, int height,
                          double zoom) {
  const lumo::SensorParameter p = sim.parameter();
  const std::vector<long> scan = sim.sceneScan(n);
  Pixels pixels;
  for (int step = p.areaMin; step <= p.areaMax; ++step) {
    const double r = static_cast<double>(scan[static_cast<size_t>(step)]);
    if (r <= p.distanceMin || r >= p.distanceMax) continue;
    const double angle = (step - p.areaFront) * 6.283185307179586 / p.areaResolution + M_PI / 2;
    const int x = static_cast<int>(std::cos(angle) * r);
    const int y = static_cast<int>(std::sin(angle) * r);
    const int column = static_cast<int>(std::floor(width / 2 + x / zoom));
    const int row = height - 1 - static_cast<int>(std::floor(height / 2 + y / zoom));
    if (column >= 1 && column < width - 1 && row >= 1 && row < height - 1) {
      pixels.insert({column, row});
    }
  }
  return pixels;
}

// The scene scan that went out with this time stamp; -1 for none.
inline int sentWith(const rimo_sim::PtySensor& sim, long timestamp) {
  for (int n = sim.scansSent() - 1; n >= 0; --n) {
    if (sim.scanTimestamp(n) == timestamp) return n;
  }
  return -1;
}

// The pixels of a picture that pass test, its one-pixel border left out.
template <typename Test>
Pixels pixelsWhere(const QImage& picture, Test test) {
  Pixels found;
  for (int row = 1; row < picture.height() - 1; ++row)
    for (int column = 1; column < picture.width() - 1; ++column)
      if (test(picture.pixel(column, row))) found.insert({column, row});
  return found;
}

inline bool isRed(QRgb pixel) {
  return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

inline bool isBlue(QRgb pixel) {
  return qBlue(pixel) > 200 && qRed(pixel) < 80 && qGreen(pixel) < 80;
}

}  // namespace live_test
