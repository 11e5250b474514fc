#pragma once

// The node's life: connect to the sensor, publish its scans on `scan` as they come, say on
// the ROS log when it vanishes and keep trying to connect again, publish again when it is
// back; on a stop (Ctrl-C, roslaunch ending it, a shutdown through ROS) end the stream and
// switch the laser off.

#include "node_options.h"

namespace ros {
class NodeHandle;
}

namespace rimo_ros {

// Waits until the ROS master answers; false when the node was stopped first.
bool waitForMaster();

// Runs until the node is stopped (a stop signal, or ROS shutting it down), publishing in
// node's namespace; the exit status: 0.
int runSensorNode(ros::NodeHandle& node, const NodeOptions& options);

}  // namespace rimo_ros
