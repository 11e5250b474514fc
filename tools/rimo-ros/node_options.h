#pragma once

// What the node is told through its private parameters: ~port (required), ~baudrate,
// ~frame_id and ~mode, as `_port:=/dev/ttyACM0` on its command line, a launch file's <param>
// or the parameter server give them.

#include <string>

#include <lumo/protocol/baudrates.h>
#include "status/status.h"

namespace ros {
class NodeHandle;
}

namespace rimo_ros {

struct NodeOptions {
  std::string port;  // the sensor's device; a name without "/" is looked up in /dev/
  long baudrate = lumo::kDefaultBaudrate;  // the line rate to run at
  std::string frame_id = "laser";
  bool continuous = true;  // "MD" stream, else a "GD" single shot every scan period
};

// Reads the node's private parameters into options: ok, or a usage error that says why for a
// missing ~port or a value that is no good.
rimo_status::Status readNodeOptions(const ros::NodeHandle& private_node, NodeOptions& options);

}  // namespace rimo_ros
