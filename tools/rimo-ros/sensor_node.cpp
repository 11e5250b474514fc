#include "sensor_node.h"

#include <ros/ros.h>
#include <sensor_msgs/LaserScan.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "laser_scan/arrival_clock.h"
#include "laser_scan/laser_scan.h"
#include "laser_scan/ros_message.h"
#include "recording/live_sensor.h"
#include "signals/signals.h"

namespace rimo_ros {

namespace {

using Clock = std::chrono::steady_clock;

// How often a stream's buffer is looked at: well within a scan period, so that a scan's
// arrival is taken close to when it came.
constexpr auto kPoll = std::chrono::milliseconds(5);
// Scans the capture keeps while the node is busy elsewhere.
constexpr int kBufferedScans = 16;
// A sensor that sends no complete response for this long (and for three of its scan
// periods, if they are longer) has gone.
constexpr long kSilentMsec = 2000;
// Tries to connect again after a second, then less and less often: every failed try of the
// serial connection writes a line to standard error.
constexpr auto kFirstRetry = std::chrono::seconds(1);
constexpr auto kLongestRetry = std::chrono::seconds(5);

bool stopRequested() { return rimo_signals::interruptCount() > 0; }

bool running() { return ros::ok() && !stopRequested(); }

// Sleeps for `time` unless the node is stopped meanwhile; whether it still runs.
bool pause(Clock::duration time) {
  const Clock::time_point end = Clock::now() + time;
  while (running()) {
    const Clock::time_point now = Clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(end - now, std::chrono::milliseconds(50)));
  }
  return false;
}

class SensorNode {
 public:
  SensorNode(ros::NodeHandle& node, const NodeOptions& options)
      : options_(options), publisher_(node.advertise<sensor_msgs::LaserScan>("scan", 10)) {
    scan_.frame_id = options.frame_id;
  }

  int run();

 private:
  bool connect();
  // Takes scans until the node stops (true) or the sensor goes silent (false).
  bool stream();
  void publish(const std::vector<long>& data, long timestamp);
  bool vanished() const { return live_.silentFor(silent_msec_); }

  const NodeOptions& options_;
  ros::Publisher publisher_;
  rimo_recording::LiveSensor live_;
  rimo_laser_scan::ArrivalClock clock_;
  rimo_laser_scan::LaserScan scan_;
  sensor_msgs::LaserScan message_;
  lumo::SensorParameter parameter_;
  long silent_msec_ = kSilentMsec;
  bool lost_ = false;  // the sensor was there and went, or never came
};

bool SensorNode::connect() {
  if (!live_.connect(options_.port, options_.baudrate)) {
    if (!lost_) {
      ROS_WARN("%s: no sensor (%s); trying again", options_.port.c_str(), live_.what());
    }
    lost_ = true;
    return false;
  }
  lumo::DaxCtrl& sensor = live_.sensor();
  parameter_ = sensor.parameter();
  sensor.setCaptureMode(options_.continuous ? lumo::kContinuousCapture : lumo::kSingleShotCapture);
  sensor.setCaptureRange(parameter_.areaMin, parameter_.areaMax);
  sensor.setCaptureBufferSize(kBufferedScans);
  silent_msec_ = std::max(kSilentMsec, 3L * sensor.scanMsec());
  clock_.reset();
  ROS_INFO("%s%s: %s, %d to %d mm, steps %d to %d, %s at %ld baud: publishing on %s",
           options_.port.c_str(), lost_ ? " answers again" : "", parameter_.model.c_str(),
           parameter_.distanceMin, parameter_.distanceMax, parameter_.areaMin, parameter_.areaMax,
           options_.continuous ? "continuous" : "single shots", options_.baudrate,
           publisher_.getTopic().c_str());
  lost_ = false;
  return true;
}

bool SensorNode::stream() {
  lumo::DaxCtrl& sensor = live_.sensor();
  std::vector<long> data;
  const auto period = std::chrono::milliseconds(std::max(sensor.scanMsec(), 1));
  Clock::time_point next_shot = Clock::now();
  while (running()) {
    if (vanished()) return false;
    long timestamp = -1;
    if (options_.continuous) {
      // Never waits: what the capture thread buffered, the stream started again if it ended.
      if (sensor.capture(data, &timestamp) > 0) {
        publish(data, timestamp);
      } else {
        std::this_thread::sleep_for(kPoll);
      }
      continue;
    }
    if (!pause(next_shot - Clock::now())) break;
    // A shot takes a second at most, also from a sensor that has gone.
    if (sensor.capture(data, &timestamp) > 0) publish(data, timestamp);
    next_shot = std::max(next_shot + period, Clock::now());
  }
  return true;
}

void SensorNode::publish(const std::vector<long>& data, long timestamp) {
  const std::int64_t arrival = static_cast<std::int64_t>(ros::Time::now().toNSec());
  if (!rimo_laser_scan::stampOf(clock_.stamp(arrival, timestamp), scan_.stamp)) return;
  rimo_laser_scan::fill(parameter_, data, parameter_.areaMin, parameter_.areaMax, scan_);
  rimo_laser_scan::toMessage(scan_, message_);
  publisher_.publish(message_);
  ++scan_.seq;
}

int SensorNode::run() {
  Clock::duration retry = kFirstRetry;
  while (running()) {
    if (!connect()) {
      pause(retry);
      retry = std::min<Clock::duration>(2 * retry, kLongestRetry);
      continue;
    }
    retry = kFirstRetry;
    if (stream()) break;
    const std::optional<std::string> problem = live_.lineProblem();
    const std::string why = problem ? " (" + *problem + ")" : "";
    ROS_WARN("%s: the sensor stopped answering%s; connecting again", options_.port.c_str(),
             why.c_str());
    live_.end();
    lost_ = true;
  }
  // The stream stopped and the laser switched off, bounded also when the sensor has gone.
  live_.end();
  ROS_INFO("%s: stopped, the laser off", options_.port.c_str());
  return 0;
}

}  // namespace

bool waitForMaster() {
  // One question at a time, so that a stop is heard between them; roscpp's own calls would
  // retry until the master came.
  while (!ros::master::check()) {
    ROS_WARN_ONCE("waiting for the ROS master at %s", ros::master::getURI().c_str());
    // Before the node has started, ros::ok() is false: only a stop ends the wait.
    for (int i = 0; i < 5; ++i) {
      if (stopRequested()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  return !stopRequested();
}

int runSensorNode(ros::NodeHandle& node, const NodeOptions& options) {
  return SensorNode(node, options).run();
}

}  // namespace rimo_ros
