// rimo-ros: a RIMO 2.0 laser range sensor as a ROS 1 node, publishing sensor_msgs/LaserScan.

#include <ros/ros.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include <lumo/protocol/baudrates.h>
#include "cli/baudrate_option.h"
#include "cli/program.h"
#include "node_options.h"
#include "sensor_node.h"
#include "signals/signals.h"

namespace {

const char kDescription[] =
    "A RIMO 2.0 laser range sensor as a ROS 1 node (default name rimo): it publishes\n"
    "sensor_msgs/LaserScan on scan, says on the ROS log when the sensor vanishes, keeps\n"
    "connecting again and publishes again when it is back. Ctrl-C (SIGINT), SIGTERM or a\n"
    "shutdown through ROS end the stream and switch the laser off.";

std::string parametersText() {
  return "Private parameters (_name:=value on the command line, <param> in a launch file):\n"
         "  ~port       the sensor's device, required (/dev/ttyACM0; a name without / is\n"
         "              looked up in /dev/)\n"
         "  ~baudrate   the line rate to run at: " +
         rimo_cli::sensorBaudrates() + " (" + std::to_string(lumo::kDefaultBaudrate) +
         "); the rate the\n"
         "              sensor answers at is found first\n"
         "  ~frame_id   the scans' header.frame_id (laser)\n"
         "  ~mode       continuous (the sensor's stream, the default) or single (a scan asked\n"
         "              for every scan period)\n"
         "Remappings (scan:=front/scan) and __name:=NAME work as for any ROS node.\n"
         "\n"
         "A scan's header.stamp is when it arrived, on the sensor's own clock: its time stamp\n"
         "plus the smallest delay from the sensor to the node seen so far, so that stamps keep\n"
         "the sensor's spacing and never come after their scan arrived.\n"
         "\n"
         "Without a ROS master it waits for one (ROS_MASTER_URI).\n"
         "\n"
         "Exit status: 0 when stopped, 2 for a wrong parameter.";
}

// The command line without ROS's own arguments (remappings, _param:=value), for CLI11.
std::optional<int> parseOwnArguments(int argc, char** argv) {
  std::vector<std::string> own;
  ros::removeROSArgs(argc, argv, own);
  std::vector<char*> words;
  for (std::string& word : own) words.push_back(&word[0]);
  CLI::App app(kDescription);
  app.footer(parametersText());
  rimo_cli::addVersionFlag(app);
  return rimo_cli::parseCommandLine(app, static_cast<int>(words.size()), words.data());
}

int runNode(int argc, char** argv) {
  // The ROS log's INFO lines go to standard output: line by line into a file or a pipe
  // (roslaunch's, a test's) as they are written, not when a buffer fills.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::optional<int> parsed = parseOwnArguments(argc, argv);
  if (parsed) return *parsed;
  ros::init(argc, argv, "rimo", ros::init_options::NoSigintHandler);
  // Ctrl-C (SIGINT, roslaunch's first word), SIGTERM and a closed terminal are counted, not
  // obeyed at once: the node's loops stop the sensor and say so on the ROS log before ROS
  // shuts down.
  rimo_signals::catchInterrupts();
  if (!rimo_ros::waitForMaster()) return rimo_cli::kSuccess;
  // Held to the end: the node shuts down when its last handle goes, its log with it.
  ros::NodeHandle node;
  rimo_ros::NodeOptions options;
  const rimo_status::Status read = rimo_ros::readNodeOptions(ros::NodeHandle("~"), options);
  if (!read.ok()) {
    ROS_FATAL("%s", read.text().c_str());
    return read.code();
  }
  return rimo_ros::runSensorNode(node, options);
}

}  // namespace

int main(int argc, char** argv) {
  rimo_cli::setProgramName("rimo-ros");
  return rimo_cli::runMain(argc, argv, runNode);
}
