#include "node_options.h"

#include <ros/node_handle.h>

#include <algorithm>
#include <iterator>

namespace rimo_ros {

namespace {

// A parameter of the wrong type reads as missing through getParam: told apart here.
template <typename T>
bool readParam(const ros::NodeHandle& node, const std::string& name, T& value,
               const std::string& kind, std::string& why) {
  if (!node.hasParam(name)) return true;
  if (node.getParam(name, value)) return true;
  why = "~" + name + " is no " + kind;
  return false;
}

}  // namespace

bool readNodeOptions(const ros::NodeHandle& private_node, NodeOptions& options, std::string& why) {
  if (!private_node.hasParam("port")) {
    why = "~port is required: the sensor's device, e.g. _port:=/dev/ttyACM0";
    return false;
  }
  int baudrate = static_cast<int>(options.baudrate);
  std::string mode = options.continuous ? "continuous" : "single";
  if (!readParam(private_node, "port", options.port, "device name", why) ||
      !readParam(private_node, "baudrate", baudrate, "whole number", why) ||
      !readParam(private_node, "frame_id", options.frame_id, "text", why) ||
      !readParam(private_node, "mode", mode, "text", why)) {
    return false;
  }
  if (options.port.empty()) {
    why = "~port is empty: the sensor's device, e.g. _port:=/dev/ttyACM0";
    return false;
  }
  const auto& rates = lumo::kSensorBaudrates;
  if (std::find(std::begin(rates), std::end(rates), baudrate) == std::end(rates)) {
    why = "~baudrate " + std::to_string(baudrate) + " is no rate a sensor is found at:";
    for (long rate : rates) why += " " + std::to_string(rate);
    return false;
  }
  if (mode != "continuous" && mode != "single") {
    why = "~mode " + mode + " is neither continuous nor single";
    return false;
  }
  if (options.frame_id.empty()) {
    why = "~frame_id is empty";
    return false;
  }
  options.baudrate = baudrate;
  options.continuous = mode == "continuous";
  return true;
}

}  // namespace rimo_ros
