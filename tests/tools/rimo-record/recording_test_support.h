#pragma once

// What the tests of recordings share: the simulated sensor, rimo-record run against it as
// a program of its own, and a recorded log played back through the player's log feeder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <lumo/log/log_decoder.h>
#include "child_program.h"
#include "rimo-sim/pty_sensor.h"
#include "scratch_folder.h"

namespace recording_test {

using Clock = std::chrono::steady_clock;

// Waits until condition holds, at most timeout_msec.
inline bool eventually(const std::function<bool()>& condition, int timeout_msec = 10000) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_msec);
  while (!condition()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Everything the sensor sent has been read at the other end: nothing unread for a while,
// since bytes just written take a moment to reach the terminal's input queue.
inline bool allRead(const rimo_sim::PtySensor& sim, int timeout_msec = 10000) {
  Clock::time_point quiet_since = Clock::now();
  return eventually(
      [&] {
        if (sim.unreadBytes() != 0) quiet_since = Clock::now();
        return Clock::now() - quiet_since >= std::chrono::milliseconds(100);
      },
      timeout_msec);
}

struct PlayedScan {
  std::vector<long> data;  // by step, as the scan view receives it
  long timestamp = -1;
};

// Every scan of the log, decoded as the player decodes it.
inline std::vector<PlayedScan> playedScans(const std::string& path) {
  std::vector<PlayedScan> scans;
  LogDecoder log(path);
  PlayedScan scan;
  while (log.next(scan.data, &scan.timestamp)) {
    scans.push_back(scan);
    scan.timestamp = -1;
  }
  return scans;
}

// The scans are the sensor's first ones, in order, each with the time stamp it went out
// with.
inline void expectScansSent(const std::vector<PlayedScan>& scans, const rimo_sim::PtySensor& sim) {
  ASSERT_LE(static_cast<int>(scans.size()), sim.scansSent());
  for (size_t k = 0; k < scans.size(); ++k) {
    const int n = static_cast<int>(k);
    EXPECT_EQ(scans[k].data, sim.sceneScan(n)) << "scan " << k;
    EXPECT_EQ(scans[k].timestamp, sim.scanTimestamp(n)) << "scan " << k;
  }
}

// The simulated sensor, and rimo-record run against it.
class RecordingTest : public testing::Test {
 protected:
  ~RecordingTest() override {
    if (!cable_.empty()) ::unlink(cable_.c_str());
  }

  // The sensor, reached through a link of its own that the test can pull like a cable: a
  // pseudo-terminal's number is taken by the next one opened, maybe another test's sensor,
  // which a recording that looks for its sensor again would find.
  void startSensor(const rimo_sim::SensorConfig& config = rimo_sim::SensorConfig()) {
    sim_ = std::make_unique<rimo_sim::PtySensor>(config);
    const rimo_status::Status started = sim_->start();
    ASSERT_TRUE(started.ok()) << started.text();
    static std::atomic<int> cables{0};
    // Short: a device path has room for 27 characters.
    cable_ = "/tmp/rimo-" + std::to_string(::getpid()) + "-" + std::to_string(++cables);
    ::unlink(cable_.c_str());
    ASSERT_EQ(::symlink(sim_->devicePath().c_str(), cable_.c_str()), 0) << cable_;
  }

  // The cable pulled: the sensor goes, and nothing is found where it was.
  void pullCable() {
    ::unlink(cable_.c_str());
    sim_->stop();
  }

  const std::string& device() const { return cable_; }

  // Starts rimo-record on the sensor with these arguments after the device.
  ChildProgram& startRecording(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{sim_ ? cable_ : std::string("/dev/null")};
    words.insert(words.end(), arguments.begin(), arguments.end());
    recording_ = std::make_unique<ChildProgram>(RIMO_RECORD_TOOL, words, folder_.file("messages"));
    EXPECT_TRUE(recording_->started());
    return *recording_;
  }

  // Runs rimo-record to its end; its exit status.
  int record(const std::vector<std::string>& arguments, int seconds = 60) {
    return startRecording(arguments).wait(seconds);
  }

  std::string messages() const { return recording_ ? recording_->messages() : std::string(); }

  ScratchFolder folder_{"rimo-record"};
  std::string log_ = folder_.file("out.log");
  std::unique_ptr<rimo_sim::PtySensor> sim_;
  std::string cable_;
  std::unique_ptr<ChildProgram> recording_;
};

}  // namespace recording_test
