// The bag writer on Debian's rosbag storage library: the module rimo-log loads for bags
// (bag_sink.h).

#include <rosbag/bag.h>
#include <rosbag/exceptions.h>
#include <sensor_msgs/LaserScan.h>

#include "bag_sink.h"
#include "laser_scan/ros_message.h"

namespace rimo_log {

namespace {

class RosBagSink : public BagSink {
 public:
  bool open(const std::string& path) override {
    return guarded([&] { bag_.open(path, rosbag::bagmode::Write); });
  }

  bool write(const std::string& topic, const rimo_laser_scan::LaserScan& scan) override {
    rimo_laser_scan::toMessage(scan, message_);
    // A bag records no message at time 0, which a log stamped from --start-time 0 may have.
    const ros::Time time = std::max(message_.header.stamp, ros::TIME_MIN);
    return guarded([&] { bag_.write(topic, time, message_); });
  }

  bool close() override {
    return guarded([&] { bag_.close(); });
  }

  const std::string& what() const override { return what_; }

 private:
  // rosbag reports every failure (a full disk, a file that cannot be made) by an exception.
  template <typename Step>
  bool guarded(Step step) {
    try {
      step();
      return true;
    } catch (const std::exception& failure) {
      what_ = failure.what();
      return false;
    }
  }

  rosbag::Bag bag_;
  sensor_msgs::LaserScan message_;
  std::string what_;
};

}  // namespace

}  // namespace rimo_log

extern "C" rimo_log::BagSink* rimo_log_new_bag_sink() { return new rimo_log::RosBagSink(); }
