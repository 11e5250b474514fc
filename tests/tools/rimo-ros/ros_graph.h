#pragma once

// A ROS graph of the test program's own: roscore on 127.0.0.1 and a free port, its home and
// logs in a folder of the program's, the environment set so that every node the test starts
// (and the test itself, through roscpp) talks to it and to nothing outside this machine.
// Started once per test program, ended by its process group's id at the end, and with the
// test program if that crashes.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <ros/ros.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_program.h"
#include "scratch_folder.h"

namespace ros_test {

using Clock = std::chrono::steady_clock;

// A port nobody listens on at this moment, on 127.0.0.1.
inline int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = -1;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

// What the ROS tests start: tied to the test program's life, so that a test that crashes
// leaves no master, node or X server running.
constexpr ChildProgram::Start kTied{true, false};

class RosMaster {
 public:
  RosMaster() {
    ::setenv("ROS_HOME", folder_.file("home").c_str(), 1);
    ::setenv("ROS_LOG_DIR", folder_.file("log").c_str(), 1);
    ::setenv("ROS_IP", "127.0.0.1", 1);
    ::unsetenv("ROS_HOSTNAME");
    ::unsetenv("ROS_NAMESPACE");
  }

  ~RosMaster() { stop(); }

  // Starts roscore and waits, a bounded time, until it answers; false with the reason.
  // A port taken by someone else between our look and roscore's bind is tried again.
  bool start(std::string& why) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int port = freePort();
      uri_ = "http://127.0.0.1:" + std::to_string(port) + "/";
      ::setenv("ROS_MASTER_URI", uri_.c_str(), 1);
      // A group of its own, so that its master and rosout go with it.
      roscore_ = std::make_unique<ChildProgram>(
          RIMO_ROSCORE_TOOL, std::vector<std::string>{"-p", std::to_string(port)},
          folder_.file("roscore.out"), ChildProgram::Start{true, true});
      if (!roscore_->started()) {
        why = "roscore cannot be started";
        return false;
      }
      if (answers(std::chrono::seconds(60))) return true;
      stop();
    }
    why = "roscore does not answer: " + output();
    return false;
  }

  // Ends roscore as Ctrl-C does (it ends its master and rosout), then anything of its group
  // that is left.
  void stop() {
    if (!roscore_) return;
    roscore_->signal(SIGINT);
    roscore_->wait(20);
    roscore_->killGroup();
    roscore_.reset();
  }

  const std::string& uri() const { return uri_; }
  std::string output() const { return roscore_ ? roscore_->messages() : std::string(); }

 private:
  // The master answers, and rosout has come up too (what roscore says when it is ready).
  bool answers(Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (!roscore_->running()) return false;  // it ended: perhaps the port was taken meanwhile
      if (output().find("started core service [/rosout]") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  ScratchFolder folder_{"rimo-ros-master"};
  std::string uri_;
  std::unique_ptr<ChildProgram> roscore_;
};

// The program's master and its roscpp, started by the first test that needs them and ended
// after the last: roscpp can be started once per process.
class RosGraph : public testing::Environment {
 public:
  static RosGraph& instance() { return *graph; }

  // True once the master answers and this process is a node of its graph.
  bool up(std::string& why) {
    if (up_) return true;
    if (!master_.start(why)) return false;
    int argc = 1;
    char name[] = "rimo_ros_test";
    char* argv[] = {name, nullptr};
    ros::init(argc, argv, "rimo_ros_test",
              ros::init_options::AnonymousName | ros::init_options::NoSigintHandler |
                  ros::init_options::NoRosout);
    node_ = std::make_unique<ros::NodeHandle>();
    spinner_ = std::make_unique<ros::AsyncSpinner>(1);
    spinner_->start();
    up_ = true;
    return true;
  }

  ros::NodeHandle& node() { return *node_; }
  RosMaster& master() { return master_; }

  void TearDown() override {
    if (spinner_) spinner_->stop();
    spinner_.reset();
    node_.reset();
    if (up_) ros::shutdown();
    master_.stop();
  }

 private:
  RosMaster master_;
  std::unique_ptr<ros::NodeHandle> node_;
  std::unique_ptr<ros::AsyncSpinner> spinner_;
  bool up_ = false;

  static RosGraph* const graph;
};

// Registered before the tests run, so that its TearDown comes after the last; gtest owns it.
inline RosGraph* const RosGraph::graph =
    static_cast<RosGraph*>(testing::AddGlobalTestEnvironment(new RosGraph()));

// Waits until condition holds, at most limit.
template <typename Condition>
bool eventually(Condition condition, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace ros_test
