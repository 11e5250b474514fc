#pragma once

// Where a bag export's messages go: a ROS bag, written by Debian's rosbag storage library.
// That library and ROS's messages are linked into a module of their own, rimo-log-bag.so,
// built where ROS is found and installed with the rimo-ros package, and loaded only when a
// bag is asked for: rimo-log itself needs no ROS on the machine. Both are built from one
// tree, so the interface between them is plain C++.

#include <memory>
#include <string>

#include "laser_scan/laser_scan.h"
#include "status/status.h"

namespace rimo_log {

class BagSink {
 public:
  virtual ~BagSink() = default;
  // Creates the bag at path, replacing what is there (the output file beside the
  // destination, which the export puts in place afterwards).
  virtual bool open(const std::string& path) = 0;
  // A sensor_msgs/LaserScan on topic, recorded at the scan's stamp.
  virtual bool write(const std::string& topic, const rimo_laser_scan::LaserScan& scan) = 0;
  // Writes the bag's index and closes it.
  virtual bool close() = 0;
  // Why the last operation failed.
  virtual const std::string& what() const = 0;
};

// The module's one entry point: a new sink, which the caller owns.
extern "C" BagSink* rimo_log_new_bag_sink();
using NewBagSink = BagSink* (*)();

// A sink from the module beside the program (the build tree) or where it is installed, into
// sink: ok, or a usage error that says why when this build or this machine has none.
rimo_status::Status loadBagSink(std::unique_ptr<BagSink>& sink);

}  // namespace rimo_log
