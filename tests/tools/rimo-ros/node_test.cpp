// rimo-ros against the simulated sensor, on a ROS master of the test's own: a subscriber
// gets the scans the simulator sent, range for range, with stamps that keep the sensor's
// spacing; a sensor that vanishes and returns; Ctrl-C and SIGTERM stop the stream and switch
// the laser off; wrong parameters are refused.

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sensor_msgs/LaserScan.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>

#include "rimo-sim/pty_sensor.h"
#include "ros_graph.h"

namespace {

using namespace std::chrono_literals;
using ros_test::eventually;
namespace fs = std::filesystem;

struct Received {
  sensor_msgs::LaserScan message;
  ros::Time at;  // when the subscriber got it
};

// Every scan published on a topic, as a subscriber of the test's own gets it.
class ScanListener {
 public:
  explicit ScanListener(const std::string& topic)
      : subscriber_(ros_test::RosGraph::instance().node().subscribe(topic, 1000,
                                                                    &ScanListener::take, this)) {}

  // Waits, a bounded time, until count scans have come in all.
  bool waitFor(std::size_t count, std::chrono::seconds limit = 60s) {
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, limit, [&] { return received_.size() >= count; });
  }

  std::vector<Received> received() const {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }

  std::size_t count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return received_.size();
  }

 private:
  void take(const sensor_msgs::LaserScan::ConstPtr& message) {
    const ros::Time now = ros::Time::now();
    std::lock_guard<std::mutex> hold(lock_);
    received_.push_back({*message, now});
    arrived_.notify_all();
  }

  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Received> received_;
  ros::Subscriber subscriber_;
};

// The ranges a message must hold for scene scan n: metres where the view keeps a reading,
// +Inf at or beyond the longest distance, NaN below the shortest.
std::vector<float> expectedRanges(const rimo_sim::PtySensor& sim, int n) {
  const lumo::SensorParameter p = sim.parameter();
  const std::vector<long> scan = sim.sceneScan(n);
  std::vector<float> ranges;
  for (int step = p.areaMin; step <= p.areaMax; ++step) {
    const long d = scan[static_cast<std::size_t>(step)];
    if (d > p.distanceMin && d < p.distanceMax) {
      ranges.push_back(static_cast<float>(static_cast<double>(d) / 1000.0));
    } else {
      ranges.push_back(d >= p.distanceMax ? INFINITY : NAN);
    }
  }
  return ranges;
}

bool sameRanges(const std::vector<float>& a, const std::vector<float>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); });
}

// The scene scan a message shows, from scan `from` on among those sent; -1 when none.
int sceneScanOf(const sensor_msgs::LaserScan& message, const rimo_sim::PtySensor& sim, int from) {
  for (int n = from; n < sim.scansSent(); ++n) {
    if (sameRanges(message.ranges, expectedRanges(sim, n))) return n;
  }
  return -1;
}

// Each message shows, in full, a scan the simulator sent, later than the one before (on a
// busy machine the node's buffer or a subscriber's queue may drop some); their stamps never
// lead their arrival and keep the sensor's spacing: a later one never earlier, and never
// further apart than the sensor's time stamps, but for the thousandth of the time passed by
// which the delay may grow.
void expectSentScans(const std::vector<Received>& messages, const rimo_sim::PtySensor& sim,
                     const std::string& frame_id) {
  ASSERT_FALSE(messages.empty());
  const lumo::SensorParameter p = sim.parameter();
  int previous = -1;
  for (std::size_t k = 0; k < messages.size(); ++k) {
    const sensor_msgs::LaserScan& m = messages[k].message;
    const int n = sceneScanOf(m, sim, previous + 1);
    SCOPED_TRACE("message " + std::to_string(k) + ", scene scan " + std::to_string(n));
    ASSERT_GE(n, 0) << "shows no scan the simulator sent after scan " << previous;
    EXPECT_EQ(m.header.frame_id, frame_id);
    EXPECT_EQ(m.ranges.size(), static_cast<std::size_t>(p.areaMax - p.areaMin + 1));
    EXPECT_EQ(m.range_min, static_cast<float>(p.distanceMin / 1000.0));
    EXPECT_EQ(m.range_max, static_cast<float>(p.distanceMax / 1000.0));
    EXPECT_FLOAT_EQ(m.angle_min,
                    static_cast<float>((p.areaMin - p.areaFront) * 2 * M_PI / p.areaResolution));
    EXPECT_LE(m.header.stamp, messages[k].at) << "stamped before it arrived";
    if (k > 0) {
      const ros::Duration step = m.header.stamp - messages[k - 1].message.header.stamp;
      const long sensor_step = sim.scanTimestamp(n) - sim.scanTimestamp(previous);
      EXPECT_GE(step.toSec(), 0.0);
      EXPECT_LE(step.toSec(), static_cast<double>(sensor_step) / 1000.0 + 0.05);
    }
    previous = n;
  }
}

// The simulated sensor behind a link that the node is told of, so that a sensor that comes
// back on another terminal is found where the first one was.
class NodeTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(ros_test::RosGraph::instance().up(why)) << why;
    startSensor(sim_);
  }

  void TearDown() override {
    if (node_) node_->signal(SIGKILL);
  }

  void startSensor(std::unique_ptr<rimo_sim::PtySensor>& sim) {
    sim = std::make_unique<rimo_sim::PtySensor>();
    const rimo_status::Status started = sim->start();
    ASSERT_TRUE(started.ok()) << started.text();
    // Put in place at once: a node that opens the link finds the old sensor or the new one.
    const std::string fresh = folder_.file("sensor.new");
    fs::remove(fresh);
    fs::create_symlink(sim->devicePath(), fresh);
    fs::rename(fresh, link_);
  }

  ChildProgram& startNode(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "_port:=" + link_);
    node_ = std::make_unique<ChildProgram>(RIMO_ROS_NODE, arguments, folder_.file("node.out"),
                                           ros_test::kTied);
    EXPECT_TRUE(node_->started());
    return *node_;
  }

  bool said(const std::string& text) const {
    return node_->messages().find(text) != std::string::npos;
  }

  ScratchFolder folder_{"rimo-ros-node"};
  const std::string link_ = folder_.file("sensor");
  std::unique_ptr<rimo_sim::PtySensor> sim_;
  std::unique_ptr<ChildProgram> node_;
};

struct ModeCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* topic;
  const char* frame_id;
  const char* request;  // what the sensor is asked for
};

void PrintTo(const ModeCase& row, std::ostream* out) { *out << row.name; }

const ModeCase kModes[] = {
    {"Continuous", {}, "/scan", "laser", "MD0044072501000"},
    {"SingleShots", {"_mode:=single"}, "/scan", "laser", "GD0044072501"},
    {"RemappedWithAFrameOfItsOwn",
     {"scan:=front/scan", "_frame_id:=front_laser", "__name:=front_rimo"},
     "/front/scan",
     "front_laser",
     "MD0044072501000"},
};

class NodeModes : public NodeTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(NodeModes, PublishTheScansTheSensorSent) {
  ScanListener listener(GetParam().topic);
  ChildProgram& node = startNode(GetParam().arguments);
  ASSERT_TRUE(listener.waitFor(8)) << node.messages();
  const std::vector<std::string> commands = sim_->commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), GetParam().request), commands.end());
  expectSentScans(listener.received(), *sim_, GetParam().frame_id);
  node.signal(SIGINT);
  EXPECT_EQ(node.wait(30), 0) << node.messages();
}

INSTANTIATE_TEST_SUITE_P(RimoRos, NodeModes, testing::ValuesIn(kModes),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(NodeTest, ASensorThatVanishesIsWaitedForAndPublishedAgain) {
  ScanListener listener("/scan");
  ChildProgram& node = startNode({});
  ASSERT_TRUE(listener.waitFor(3)) << node.messages();
  sim_->stop();  // the cable pulled
  ASSERT_TRUE(eventually([&] { return said("the sensor stopped answering"); }, 60s))
      << node.messages();
  const std::size_t before = listener.count();

  std::unique_ptr<rimo_sim::PtySensor> back;
  startSensor(back);
  ASSERT_TRUE(eventually([&] { return said("answers again"); }, 60s)) << node.messages();
  ASSERT_TRUE(listener.waitFor(before + 5)) << node.messages();
  const std::vector<Received> all = listener.received();
  const std::vector<Received> after(all.begin() + static_cast<long>(before), all.end());
  expectSentScans(after, *back, "laser");
  node.signal(SIGINT);
  EXPECT_EQ(node.wait(30), 0) << node.messages();
  EXPECT_FALSE(back->laserOn());
}

struct StopCase {
  const char* name;
  int signal_number;
  std::vector<std::string> arguments;
};

void PrintTo(const StopCase& row, std::ostream* out) { *out << row.name; }

const StopCase kStops[] = {
    {"CtrlC", SIGINT, {}},
    {"Terminate", SIGTERM, {}},
    {"CtrlCInSingleShots", SIGINT, {"_mode:=single"}},
};

class NodeStops : public NodeTest, public testing::WithParamInterface<StopCase> {};

TEST_P(NodeStops, EndTheStreamAndSwitchTheLaserOff) {
  ScanListener listener("/scan");
  ChildProgram& node = startNode(GetParam().arguments);
  ASSERT_TRUE(listener.waitFor(3)) << node.messages();
  EXPECT_TRUE(sim_->laserOn());
  node.signal(GetParam().signal_number);
  EXPECT_EQ(node.wait(30), 0) << node.messages();
  EXPECT_FALSE(sim_->laserOn());
  EXPECT_FALSE(sim_->streaming());
  EXPECT_TRUE(said("stopped, the laser off")) << node.messages();
}

INSTANTIATE_TEST_SUITE_P(RimoRos, NodeStops, testing::ValuesIn(kStops),
                         [](const auto& row) { return std::string(row.param.name); });

// The launch file as roslaunch finds it, in the build tree's package folder (the installed one
// holds the same files).
TEST_F(NodeTest, TheLaunchFileStartsTheNodeAndCtrlCStopsIt) {
  ::setenv("ROS_PACKAGE_PATH", RIMO_ROS_PACKAGE_PATH, 1);
  ScanListener listener("/scan");
  ChildProgram launch(RIMO_ROSLAUNCH_TOOL,
                      {"rimo_ros", "rimo.launch", "port:=" + link_, "rviz:=false"},
                      folder_.file("launch.out"), ros_test::kTied);
  ASSERT_TRUE(listener.waitFor(5)) << launch.messages();
  expectSentScans(listener.received(), *sim_, "laser");
  launch.signal(SIGINT);
  EXPECT_EQ(launch.wait(60), 0) << launch.messages();
  EXPECT_FALSE(sim_->laserOn());
  EXPECT_NE(launch.messages().find("stopped, the laser off"), std::string::npos)
      << launch.messages();
}

TEST_F(NodeTest, WrongParametersAreRefused) {
  const struct {
    std::vector<std::string> arguments;
    std::string said;
  } rows[] = {
      {{"__name:=without_port"}, "~port is required"},
      {{"_port:=/dev/null", "__name:=sideways", "_mode:=sideways"},
       "~mode sideways is neither continuous nor single"},
      {{"_port:=/dev/null", "__name:=slow", "_baudrate:=9600"},
       "~baudrate 9600 is no rate a sensor is found at: 19200 38400 115200"},
      {{"_port:=/dev/null", "__name:=fast", "_baudrate:=fast"}, "~baudrate is no whole number"},
  };
  for (const auto& row : rows) {
    ChildProgram node(RIMO_ROS_NODE, row.arguments, folder_.file("refused.out"), ros_test::kTied);
    EXPECT_EQ(node.wait(30), 2) << row.said;
    EXPECT_NE(node.messages().find(row.said), std::string::npos) << node.messages();
  }
  EXPECT_TRUE(sim_->commands().empty()) << "the sensor is never touched";
}

}  // namespace
