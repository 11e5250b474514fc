// RViz with rimo.rviz, the configuration that is installed, in an X server of the test's own
// (Xvfb, drawn by Mesa's software renderer) shows the simulated sensor's scan that rimo-ros
// publishes: the screen holds the scan's colour where the walls of the simulated room are,
// and none behind the sensor, where it does not look.

#include <fcntl.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "rimo-sim/pty_sensor.h"
#include "ros_graph.h"
#include "scene/scene.h"
#include "screen_grab.h"

namespace {

using namespace std::chrono_literals;

// An X server of its own, on a display number it picks itself (-displayfd): nothing else
// draws there, whatever runs beside the test.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int ready[2];
    if (::pipe(ready) != 0) return;
    const std::string fd = std::to_string(ready[1]);
    server_ = std::make_unique<ChildProgram>(
        RIMO_XVFB_TOOL,
        std::vector<std::string>{"-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten",
                                 "tcp", "-noreset"},
        "/dev/null", ros_test::kTied);
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char text[16] = {};
    if (::poll(&wait, 1, 60000) == 1 && ::read(ready[0], text, sizeof text - 1) > 0) {
      name_ = ":" + std::to_string(std::atoi(text));
    }
    ::close(ready[0]);
  }

  ~VirtualDisplay() {
    if (server_) {
      server_->signal(SIGTERM);
      server_->wait(20);
    }
  }

  // ":3"; empty when the server did not come up.
  const std::string& name() const { return name_; }

  // What the screen shows now.
  ScreenImage grab() const { return grabScreen(name_); }

 private:
  std::unique_ptr<ChildProgram> server_;
  std::string name_;
};

// What the configuration says: the background, the scan's colour, pixels per metre.
struct RvizLook {
  Rgb background;
  Rgb scan;
  double scale = 0;
};

Rgb colourAfter(const std::string& text, const std::string& key, std::size_t from = 0) {
  const std::regex pattern(key + ": (\\d+); (\\d+); (\\d+)");
  std::smatch match;
  const std::string rest = text.substr(from);
  if (!std::regex_search(rest, match, pattern)) return {};
  return {std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3])};
}

RvizLook lookOf(const std::string& config) {
  std::ifstream in(config);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RvizLook look;
  look.background = colourAfter(text, "Background Color");
  look.scan = colourAfter(text, "Color", text.find("Class: rviz/LaserScan"));
  std::smatch match;
  if (std::regex_search(text, match, std::regex("\n      Scale: ([0-9.]+)"))) {
    look.scale = std::stod(match[1]);
  }
  return look;
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// The 3-D view: the columns and rows where most pixels are the background.
struct View {
  double centre_x = 0, centre_y = 0;
  bool found = false;
};

View viewOn(const ScreenImage& screen, const Rgb& background) {
  std::vector<int> columns(static_cast<std::size_t>(screen.width));
  std::vector<int> rows(static_cast<std::size_t>(screen.height));
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      if (!near(screen.at(x, y), background, 0)) continue;
      ++columns[static_cast<std::size_t>(x)];
      ++rows[static_cast<std::size_t>(y)];
    }
  }
  auto span = [](const std::vector<int>& counts, int least, double& centre) {
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(counts.size()); ++i) {
      if (counts[static_cast<std::size_t>(i)] < least) continue;
      if (first < 0) first = i;
      last = i;
    }
    centre = (first + last + 1) / 2.0;
    return first >= 0;
  };
  View view;
  view.found = span(columns, screen.height / 4, view.centre_x) &&
               span(rows, screen.width / 4, view.centre_y);
  return view;
}

// Whether a pixel of the scan's colour lies within a few pixels of where a point x metres
// ahead of the sensor and y to its left is drawn: the front up the screen, as rimo.rviz
// looks at it.
bool scanColourAt(const ScreenImage& screen, const View& view, const RvizLook& look, double x,
                  double y) {
  const int sx = static_cast<int>(view.centre_x - y * look.scale);
  const int sy = static_cast<int>(view.centre_y - x * look.scale);
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      if (near(screen.at(sx + dx, sy + dy), look.scan, 60)) return true;
    }
  }
  return false;
}

struct Spot {
  double x, y;  // [m] ahead of the sensor, to its left
};

TEST(RimoRosInRviz, ShowsTheSimulatedSensorsScan) {
  std::string why;
  ASSERT_TRUE(ros_test::RosGraph::instance().up(why)) << why;
  ScratchFolder folder("rimo-ros-rviz");
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  // RViz keeps its settings in the home folder.
  ::setenv("HOME", folder.path().c_str(), 1);
  ::setenv("DISPLAY", display.name().c_str(), 1);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);

  rimo_sim::PtySensor sim;
  const rimo_status::Status started = sim.start();
  ASSERT_TRUE(started.ok()) << started.text();
  ChildProgram node(RIMO_ROS_NODE, {"_port:=" + sim.devicePath()}, folder.file("node.out"),
                    ros_test::kTied);
  ChildProgram rviz(RIMO_RVIZ_TOOL, {"-d", RIMO_RVIZ_CONFIG, "-f", "laser"},
                    folder.file("rviz.out"), ros_test::kTied);

  // The walls seen from the sensor (the room's own geometry), away from where the moving
  // object may hide them; and a spot behind the sensor, which it does not see.
  const rimo_scene::Room room;
  const double left = (room.depth - room.sensor_y) / 1000.0;
  const double right = -room.sensor_y / 1000.0;
  const Spot walls[] = {{-0.5, left},  {0.5, left},  {1.5, left},
                        {-0.5, right}, {0.5, right}, {1.5, right}};
  const Spot behind{-1.0, 0.0};
  const RvizLook look = lookOf(RIMO_RVIZ_CONFIG);
  ASSERT_GT(look.scale, 0) << "no Scale in " << RIMO_RVIZ_CONFIG;

  ScreenImage screen;
  View view;
  auto shown = [&] {
    screen = display.grab();
    view = viewOn(screen, look.background);
    if (!view.found) return false;
    for (const Spot& spot : walls) {
      if (!scanColourAt(screen, view, look, spot.x, spot.y)) return false;
    }
    return true;
  };
  const bool drawn = ros_test::eventually(shown, 120s);
  EXPECT_TRUE(drawn) << "no scan where the walls are; view found: " << view.found
                     << "\nrimo-ros: " << node.messages() << "\nrviz: " << rviz.messages();
  if (drawn) {
    EXPECT_FALSE(scanColourAt(screen, view, look, behind.x, behind.y));
  }

  rviz.signal(SIGINT);
  rviz.wait(30);
  node.signal(SIGINT);
  EXPECT_EQ(node.wait(30), 0) << node.messages();
}

}  // namespace
