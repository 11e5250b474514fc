// Each committed sample log played to its end: the picture on the screen is the log's last
// scan, point for point, decoded here on its own from the recorded text.

#include <QTest>
#include <cmath>
#include <set>

#include "player_test_support.h"

namespace player_test {
namespace {

struct Limits {
  long distance_min = 20;  // the player's canned parameters until a "PP" block
  long distance_max = 5600;
  int resolution = 1024;
  int front = 384;
};

long parameterValue(const std::string& line) { return std::atol(line.c_str() + 5); }

long decodeChars(const std::string& text) {
  long value = 0;
  for (char ch : text) value = (value << 6) | (ch - 0x30);
  return value;
}

struct LastScan {
  Block block;
  Limits limits;  // in force when it was recorded
  int scans = 0;
};

LastScan lastScanOf(const std::string& path) {
  LastScan last;
  Limits limits;
  RimoLogReader reader(path);
  Block block;
  while (reader.readBlock(block) || !(reader.eof() || reader.failed())) {
    if (block.empty()) continue;
    if (block[0].rfind("PP", 0) == 0 && block.size() == 10) {
      limits.distance_min = parameterValue(block[3]);
      limits.distance_max = parameterValue(block[4]);
      limits.resolution = static_cast<int>(parameterValue(block[5]));
      limits.front = static_cast<int>(parameterValue(block[8]));
    } else if (block[0].rfind("G", 0) == 0 || (block[0][0] == 'M' && block.size() > 2)) {
      last.block = block;
      last.limits = limits;
      ++last.scans;
    }
  }
  return last;
}

// The points of a scan block in the view's plane [mm], the sensor's front pointing up.
std::vector<lumo::Point> pointsOf(const LastScan& scan) {
  const Block& block = scan.block;
  const std::string& echo = block[0];
  const int first = std::stoi(echo.substr(2, 4));
  const int group = std::stoi(echo.substr(10, 2));
  const size_t width = (echo[1] == 'D' || echo.rfind("ME", 0) == 0) ? 3 : 2;
  std::string data;
  for (size_t i = 3; i < block.size(); ++i) data += block[i].substr(0, block[i].size() - 1);

  std::vector<lumo::Point> points;
  int step = first;
  for (size_t at = 0; at + width <= data.size(); at += width) {
    const long r = decodeChars(data.substr(at, width));
    for (int g = 0; g < group; ++g, ++step) {
      if (r <= scan.limits.distance_min || r >= scan.limits.distance_max) continue;
      const double angle =
          (step - scan.limits.front) * 6.283185307179586 / scan.limits.resolution + M_PI / 2;
      points.push_back({static_cast<int>(std::cos(angle) * static_cast<double>(r)),
                        static_cast<int>(std::sin(angle) * static_cast<double>(r))});
    }
  }
  return points;
}

bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80; }

class SamplePlayback : public PlayerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SamplePlayback, EndsWithTheLogsLastScanOnTheScreen) {
  const QString path = QString(RIMO_SOURCE_DIR "/samples/") + GetParam();
  const LastScan last = lastScanOf(path.toStdString());
  ASSERT_GE(last.scans, 100) << "a sample of a few hundred scans";

  openWindow(path);
  window_->resize(620, 460);      // inside the smallest virtual screen
  constexpr double kZoom = 35.0;  // [mm per pixel]: the whole room in view
  engine().draw_widget_.setZoomRatio(kZoom);
  int steps = 1;
  while (nextButton()->isEnabled() && steps <= last.scans) {
    QTest::mouseClick(nextButton(), Qt::LeftButton);
    ++steps;
  }
  ASSERT_FALSE(playbackEnabled());
  EXPECT_EQ(steps, last.scans) << "one step per scan";
  EXPECT_EQ(shownTimestamp(), LogFeeder::timestampOf(last.block, 0));

  const QImage picture = grabView();
  const int w = picture.width(), h = picture.height();
  // Where the view puts a plane point: its origin at the centre, y up, kZoom mm a pixel.
  std::set<std::pair<int, int>> expected;
  for (const lumo::Point& p : pointsOf(last)) {
    const int column = static_cast<int>(std::floor(w / 2 + p.x / kZoom));
    const int row = h - 1 - static_cast<int>(std::floor(h / 2 + p.y / kZoom));
    if (column >= 1 && column < w - 1 && row >= 1 && row < h - 1) expected.insert({column, row});
  }
  ASSERT_GT(expected.size(), 100u) << "enough of the scan in view to compare";
  auto near = [](const std::set<std::pair<int, int>>& pixels, int column, int row) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (pixels.count({column + dx, row + dy})) return true;
    return false;
  };
  std::set<std::pair<int, int>> red;  // inside the same border as the expected points
  for (int row = 1; row < h - 1; ++row)
    for (int column = 1; column < w - 1; ++column)
      if (isRed(picture.pixel(column, row))) red.insert({column, row});

  size_t found = 0, explained = 0;
  for (const auto& [column, row] : expected) found += near(red, column, row);
  for (const auto& [column, row] : red) explained += near(expected, column, row);
  EXPECT_GE(found, expected.size() * 98 / 100) << "points of the last scan missing";
  EXPECT_GE(explained, red.size() * 98 / 100) << "points that are not the last scan's";
}

INSTANTIATE_TEST_SUITE_P(Samples, SamplePlayback,
                         ::testing::Values("single-shot.log", "continuous.log", "limits-change.log",
                                           "intel-lab.log"),
                         [](const auto& instance) {
                           std::string name = instance.param;
                           name.erase(std::remove_if(name.begin(), name.end(),
                                                     [](char c) { return !std::isalnum(c); }),
                                      name.end());
                           return name;
                         });

}  // namespace
}  // namespace player_test
