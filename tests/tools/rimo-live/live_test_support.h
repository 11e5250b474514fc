#pragma once

// The live window on the simulated sensor, and waits that keep the event loop running.

#include <QTest>
#include <memory>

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
    EXPECT_TRUE(sims_.back()->start()) << sims_.back()->what();
    return *sims_.back();
  }

  LiveWindow& openWindow(const std::string& device, long baudrate = 115200) {
    LiveWindow::Options options;
    options.device = QString::fromStdString(device);
    options.baudrate = baudrate;
    options.record_folder = QString::fromStdString(folder_.path().string());
    window_ = std::make_unique<LiveWindow>(options);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
  }

  LiveWindow::pImpl& live() { return liveState(*window_); }
  bool streaming() { return live().state_ == LiveWindow::pImpl::State::Streaming; }
  // Streaming, with at least scans drawn.
  bool drawing(long scans = 1) { return streaming() && live().scans_drawn_ >= scans; }
  bool showsMessage() { return live().pages_->currentIndex() == 1; }

  ScratchFolder folder_{"rimo-live"};
  std::vector<std::unique_ptr<rimo_sim::PtySensor>> sims_;
  std::unique_ptr<LiveWindow> window_;
};

}  // namespace live_test
