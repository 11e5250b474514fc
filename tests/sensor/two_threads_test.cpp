// The controller called from two threads at once: its operations take turns on its lock,
// so that a capture asked for on one thread while another connects, captures and stops
// waits for its turn instead of breaking the other's state. Run under ThreadSanitizer this
// shows that no state is shared without the lock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <lumo/sensor/dax_ctrl.h>
#include "encoder/rimo_encoder.h"
#include "fake_sensor.h"
#include "finishes_within.h"

namespace {

using lumo::DaxCtrl;

constexpr int kRounds = 40;

// A sensor that answers the handshake and streams scans while a continuous request is in
// force, until "QT".
void answerEverything(FakeSensor& wire) {
  answerHandshake(wire);
  const rimo_encoder::RangeEcho stream{"MD", 44, 725, 1, 0, 0};
  wire.answer("GD", rimo_encoder::wire(rimo_encoder::scanResponse(
                        rimo_encoder::rangeEcho("GD"), 7, std::vector<long>(682, 1500), 0)));
  wire.streamOn(
      "MD", rimo_encoder::wire(rimo_encoder::acknowledge(stream)),
      rimo_encoder::wire(rimo_encoder::scanResponse(stream, 9, std::vector<long>(682, 2500))),
      1000);
}

// What any call of capture must give, whatever the other thread does meanwhile.
void expectACleanCapture(DaxCtrl& sensor, std::vector<long>& data) {
  long timestamp = 0;
  const int count = sensor.capture(data, &timestamp);
  if (count > 0) {
    EXPECT_EQ(static_cast<std::size_t>(count), data.size());
  }
  EXPECT_NE(sensor.what(), nullptr);
}

TEST(TwoThreads, ACaptureWaitsWhileAnotherThreadConnectsCapturesAndStops) {
  FakeSensor wire;
  answerEverything(wire);
  DaxCtrl sensor;
  sensor.setConnection(&wire);
  std::atomic<bool> done{false};
  std::atomic<long> other_captures{0};

  test_support::finishesWithin(std::chrono::seconds(120), "two threads calling the controller",
                               [&] {
                                 std::thread other([&] {
                                   std::vector<long> data;
                                   while (!done) {
                                     expectACleanCapture(sensor, data);
                                     // Read first: before the first connect the
                                     // controller holds no resolution, and once one is in
                                     // force none of 0 replaces it, so every angle read
                                     // after a resolution was seen is finite.
                                     const bool resolved = sensor.parameter().areaResolution != 0;
                                     EXPECT_TRUE(!resolved || std::isfinite(sensor.index2rad(384)));
                                     ++other_captures;
                                   }
                                 });
                                 std::vector<long> data;
                                 for (int round = 0; round < kRounds; ++round) {
                                   EXPECT_TRUE(sensor.connect("dummy", 115200)) << sensor.what();
                                   sensor.setCaptureMode(round % 2);
                                   for (int k = 0; k < 5; ++k) expectACleanCapture(sensor, data);
                                   sensor.stopCapture();
                                 }
                                 done = true;
                                 other.join();
                               });
  EXPECT_GT(other_captures.load(), 0);
  EXPECT_FALSE(wire.ranAway()) << "a stream was left running";
}

}  // namespace
