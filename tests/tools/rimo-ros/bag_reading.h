#pragma once

// A ROS bag as python3-rosbag reads it (read_bag.py), for the tests of the bag export: ROS's
// own reader, not ours, tells what the bag holds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "child_program.h"

struct BagMessage {
  std::string topic;
  long long time_sec = 0;  // when the bag recorded it
  long long time_nsec = 0;
  std::string type;
  // A sensor_msgs/LaserScan:
  long long seq = -1;
  long long stamp_sec = 0;
  long long stamp_nsec = 0;
  std::string frame_id;
  double angle_min = 0, angle_max = 0, angle_increment = 0, time_increment = 0, scan_time = 0,
         range_min = 0, range_max = 0;
  std::vector<double> ranges;

  long long stampNsec() const { return stamp_sec * 1000000000LL + stamp_nsec; }
  long long timeNsec() const { return time_sec * 1000000000LL + time_nsec; }
};

inline double number(const std::string& word) { return std::strtod(word.c_str(), nullptr); }

inline BagMessage parseBagLine(const std::string& line) {
  std::istringstream words(line);
  BagMessage m;
  words >> m.topic >> m.time_sec >> m.time_nsec >> m.type;
  if (m.type != "sensor_msgs/LaserScan") return m;
  std::string w[7];
  std::size_t count = 0;
  words >> m.seq >> m.stamp_sec >> m.stamp_nsec >> m.frame_id;
  for (std::string& word : w) words >> word;
  m.angle_min = number(w[0]);
  m.angle_max = number(w[1]);
  m.angle_increment = number(w[2]);
  m.time_increment = number(w[3]);
  m.scan_time = number(w[4]);
  m.range_min = number(w[5]);
  m.range_max = number(w[6]);
  words >> count;
  for (std::string word; m.ranges.size() < count && words >> word;)
    m.ranges.push_back(number(word));
  EXPECT_EQ(m.ranges.size(), count) << line.substr(0, 200);
  return m;
}

// Every message of the bag, in its order of time; a failure when python3-rosbag cannot read it.
inline std::vector<BagMessage> readBag(const std::string& bag, const std::string& folder) {
  const std::string dump = folder + "/bag-dump.txt";
  ChildProgram reader(RIMO_ROS_PYTHON, {RIMO_READ_BAG_SCRIPT, bag, dump}, folder + "/bag-messages");
  const int status = reader.wait(120);
  std::vector<BagMessage> messages;
  EXPECT_EQ(status, 0) << "python3-rosbag does not read " << bag << ": " << reader.messages();
  if (status != 0) return messages;
  std::ifstream in(dump);
  for (std::string line; std::getline(in, line);) messages.push_back(parseBagLine(line));
  return messages;
}

// What `rosbag info --yaml` says of the bag; empty when it cannot read it.
inline std::string rosbagInfo(const std::string& bag, const std::string& folder) {
  ChildProgram info(RIMO_ROSBAG_TOOL, {"info", "--yaml", bag}, folder + "/rosbag-info");
  const int status = info.wait(120);
  EXPECT_EQ(status, 0) << info.messages();
  return status == 0 ? info.messages() : std::string();
}
