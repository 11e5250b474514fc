/*
 * Turns the private ROS parameters into a checked NodeOptions. The caller's struct supplies the
 * defaults: a parameter that is not set leaves its field alone. Reading comes first and stops at
 * the first wrong type, then the values are checked, and each failure comes back as a usage error.
 */
#include "node_options.h"

#include <ros/node_handle.h>

#include <algorithm>
#include <iterator>

namespace rimo_ros {

using rimo_status::Status;

namespace {

// A parameter of the wrong type reads as missing through getParam: told apart here.
template <typename T>
Status readParam(const ros::NodeHandle& node, const std::string& name, T& value,
                 const std::string& kind) {
  // hasParam decides first: an unset name is ok and value keeps its default. Only a name that is
  // set but cannot be read as T gets past this line.
  if (!node.hasParam(name) || node.getParam(name, value)) return Status();
  return Status::usage("~" + name + " is no " + kind);
}

}  // namespace

Status readNodeOptions(const ros::NodeHandle& private_node, NodeOptions& options) {
  if (!private_node.hasParam("port")) {
    return Status::usage("~port is required: the sensor's device, e.g. _port:=/dev/ttyACM0");
  }
  // getParam has no overload for long, so the rate passes through an int and is copied back once
  // it is checked.
  int baudrate = static_cast<int>(options.baudrate);
  std::string mode = options.continuous ? "continuous" : "single";
  Status read = readParam(private_node, "port", options.port, "device name");
  if (read.ok()) read = readParam(private_node, "baudrate", baudrate, "whole number");
  if (read.ok()) read = readParam(private_node, "frame_id", options.frame_id, "text");
  if (read.ok()) read = readParam(private_node, "mode", mode, "text");
  if (!read.ok()) return read;
  if (options.port.empty()) {
    return Status::usage("~port is empty: the sensor's device, e.g. _port:=/dev/ttyACM0");
  }
  const auto& rates = lumo::kSensorBaudrates;
  if (std::find(std::begin(rates), std::end(rates), baudrate) == std::end(rates)) {
    std::string why = "~baudrate " + std::to_string(baudrate) + " is no rate a sensor is found at:";
    for (long rate : rates) why += " " + std::to_string(rate);
    return Status::usage(why);
  }
  if (mode != "continuous" && mode != "single") {
    return Status::usage("~mode " + mode + " is neither continuous nor single");
  }
  if (options.frame_id.empty()) return Status::usage("~frame_id is empty");
  // Reached only with valid values. port and frame_id were read straight into options, so after an
  // error those may already have changed.
  options.baudrate = baudrate;
  options.continuous = mode == "continuous";
  return Status();
}

}  // namespace rimo_ros
