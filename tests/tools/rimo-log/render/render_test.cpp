// rimo-log render end to end, in a process without a display: the pictures show each
// scan's points where the geometry puts them, one picture per scan with a name pattern,
// the view's history window; bad requests leave no picture behind.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "scratch_folder.h"
#include "test_logs.h"
#include "tool_run.h"

namespace {

constexpr int kFrontStep = 384;  // the default parameters: 1024 steps a turn
constexpr int kLeftStep = 640;   // a quarter turn counter-clockwise

// All three channels are tested, as white also has a red above 200; its green and blue rule it
// out.
bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80; }
bool isBlue(QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 80 && qGreen(pixel) < 80; }

// Red within a pixel of p.
bool redAt(const QImage& image, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      // The check against the picture's rectangle comes first, since QImage::pixel must not be
      // asked for a position outside the picture.
      if (image.rect().contains(x + dx, y + dy) && isRed(image.pixel(x + dx, y + dy))) return true;
    }
  }
  return false;
}

int count(const QImage& image, bool (*is)(QRgb)) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += is(image.pixel(x, y)) ? 1 : 0;
  }
  return n;
}

// Readings 0 (no point) but for the front step and the step to the left.
std::vector<long> twoReadings(long ahead, long left) {
  // The readings start at step 44, so a step's index is the step less 44: 340 for the front step
  // and 596 for the left one, in 682 values up to step 725.
  std::vector<long> values(682, 0);
  values[kFrontStep - 44] = ahead;
  values[kLeftStep - 44] = left;
  return values;
}

class Render : public testing::Test {
 protected:
  Render() {
    TestLog log;
    log.block(rimo_encoder::simpleResponse("BM"));
    // Scan k: 1000 + 200 k mm ahead, 500 mm to the left; 100 ms apart.
    for (int k = 0; k < 3; ++k) {
      // The distance ahead differs from scan to scan, so a picture shows which scans are in it;
      // the point to the left is the same in all three.
      log.scan(rimo_encoder::rangeEcho("GD"), 100 * k, twoReadings(1000 + 200 * k, 500));
    }
    folder_.write("a.log", log.text());
  }

  ToolRun render(std::vector<std::string> options) {
    std::vector<std::string> args = {"render", "a.log", "--size", "200x300", "--zoom", "10"};
    // The options come after the fixed size and zoom. A test that gives --size or --zoom itself
    // adds a second one and does not replace the first.
    args.insert(args.end(), options.begin(), options.end());
    return runTool(args, folder_.path().string(), true);
  }

  // A file that is missing or is no picture gives a null image, which the tests check for.
  QImage picture(const std::string& name) const {
    return QImage(QString::fromStdString(folder_.file(name)));
  }

  // Counts everything directly in the folder, a.log included, so a temporary file left behind by a
  // failed run is noticed as well.
  int entries() const {
    namespace fs = std::filesystem;
    return static_cast<int>(
        std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()));
  }

  ScratchFolder folder_{"rimo-log-render"};
};

TEST_F(Render, DrawsThePointsWhereTheGeometryPutsThemWithoutADisplay) {
  const ToolRun run = render({"--scan", "1", "--no-rays", "-o", "scan.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const QImage image = picture("scan.png");
  ASSERT_EQ(image.size(), QSize(200, 300));
  // The sensor at the centre (100, 150), 10 mm a pixel: 1200 mm ahead is 120 pixels up,
  // 500 mm to the left 50 pixels left.
  EXPECT_TRUE(redAt(image, 100, 150 - 120));
  EXPECT_TRUE(redAt(image, 100 - 50, 150));
  // Scan 0's point would be 1000 mm ahead, 100 pixels up, well clear of the 120 of scan 1.
  EXPECT_FALSE(redAt(image, 100, 150 - 100)) << "scan 0's point is not kept (no history)";
  // Two points of at most 3 by 3 pixels each. More red would mean that another scan or something
  // else was drawn.
  EXPECT_LE(count(image, isRed), 2 * 9);
  EXPECT_EQ(count(image, isBlue), 0) << "no rays";

  ASSERT_EQ(render({"--scan", "1", "-o", "rays.png"}).status, 0);
  const QImage rays = picture("rays.png");
  EXPECT_GT(count(rays, isBlue), 100) << "rays by default, as the player draws them";
  // The ray runs from the centre to the point 120 pixels up, so its middle is 60 up. A pixel to
  // either side is allowed for how the line falls on the grid.
  EXPECT_TRUE(isBlue(rays.pixel(100, 150 - 60)) || isBlue(rays.pixel(99, 150 - 60)) ||
              isBlue(rays.pixel(101, 150 - 60)))
      << "half-way to the point ahead";
}

TEST_F(Render, OnePicturePerScanAndTheHistoryWindow) {
  // The range includes both ends, so 0:2 makes three pictures, and the number in each name is the
  // scan's index.
  const ToolRun run = render({"--scans", "0:2", "--no-rays", "-o", "frame-%02d.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (int k = 0; k < 3; ++k) {
    const QImage frame = picture("frame-0" + std::to_string(k) + ".png");
    ASSERT_FALSE(frame.isNull()) << k;
    // At 10 mm a pixel, 1000 + 200 k mm is 100 + 20 k pixels up: 100, 120 and 140.
    EXPECT_TRUE(redAt(frame, 100, 150 - (100 + 20 * k))) << "scan " << k;
  }
  // Scan 2 is at 200 ms, so a window of 300 ms reaches back past scan 0 and all three points
  // appear in one picture.
  ASSERT_EQ(render({"--scan", "2", "--history", "300", "--no-rays", "-o", "history.png"}).status,
            0);
  const QImage history = picture("history.png");
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(redAt(history, 100, 150 - (100 + 20 * k))) << k;
}

// The 24-bit time stamp wraps every 4.66 hours: the scans before the wrap are as recent as
// their time says.
TEST_F(Render, TheHistoryWindowReachesAcrossAWrapOfTheTimeStamp) {
  constexpr long kWrap = 1L << 24;
  TestLog log;
  log.block(rimo_encoder::simpleResponse("BM"));
  for (int k = 0; k < 3; ++k) {
    log.scan(rimo_encoder::rangeEcho("GD"), (kWrap - 150 + 100 * k) % kWrap,
             twoReadings(1000 + 200 * k, 500));
  }
  folder_.write("a.log", log.text());
  ASSERT_EQ(render({"--scan", "2", "--history", "300", "--no-rays", "-o", "history.png"}).status,
            0);
  const QImage history = picture("history.png");
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(redAt(history, 100, 150 - (100 + 20 * k))) << k;
  ASSERT_EQ(render({"--scan", "2", "--history", "150", "--no-rays", "-o", "shorter.png"}).status,
            0);
  EXPECT_FALSE(redAt(picture("shorter.png"), 100, 150 - 100)) << "scan 0 is 200 ms older";
}

// - is standard output, as for export; a single picture takes its number into a numbered name.
TEST_F(Render, APictureToStandardOutputOrUnderANumberedName) {
  const ToolRun piped = render({"--scan", "1", "--no-rays", "-o", "-"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.rfind("\x89PNG\r\n", 0), 0u) << "a PNG on standard output";
  QImage image;
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(piped.out.data()),
                                 static_cast<int>(piped.out.size()), "PNG"));
  EXPECT_TRUE(redAt(image, 100, 150 - 120)) << "scan 1";
  EXPECT_EQ(entries(), 1) << "no file named -";

  ASSERT_EQ(render({"--scan", "2", "-o", "f-%04d.png"}).status, 0);
  EXPECT_FALSE(picture("f-0002.png").isNull());
  EXPECT_EQ(entries(), 2) << "no file named f-%04d.png";
}

// Pictures made into files on several threads are the pictures of one thread, byte for byte;
// a picture that cannot be written (a folder takes its name) is named as one thread names it.
TEST_F(Render, PicturesOnSeveralThreadsAreThoseOfOne) {
  for (const char* jobs : {"1", "4"}) {
    const ToolRun run = render({"--scans", "0:2", "--history", "300", "-j", jobs, "-o",
                                std::string("j") + jobs + "-%d.png"});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  for (int k = 0; k < 3; ++k) {
    const std::string one = readWhole(folder_.file("j1-" + std::to_string(k) + ".png"));
    EXPECT_FALSE(one.empty()) << k;
    EXPECT_EQ(readWhole(folder_.file("j4-" + std::to_string(k) + ".png")), one) << "scan " << k;
  }
  std::filesystem::create_directory(folder_.file("x1-1.png"));
  std::filesystem::create_directory(folder_.file("x4-1.png"));
  ToolRun runs[2];
  for (int i = 0; i < 2; ++i) {
    const std::string jobs = i == 0 ? "1" : "4";
    runs[i] = render({"--scans", "0:", "-j", jobs, "-o", "x" + jobs + "-%d.png"});
  }
  EXPECT_EQ(runs[0].status, 1);
  EXPECT_EQ(runs[1].status, runs[0].status);
  EXPECT_EQ(runs[0].err, "rimo-log: x1-1.png: is a folder\n");
  EXPECT_EQ(runs[1].err, "rimo-log: x4-1.png: is a folder\n");
}

TEST_F(Render, OnePicturePerScanOfATimeRange) {
  const ToolRun run = render({"--time", "0.1:", "--no-rays", "-o", "t-%d.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(picture("t-0.png").isNull()) << "scan 0 is at 0 s";
  for (int k = 1; k < 3; ++k)
    EXPECT_TRUE(redAt(picture("t-" + std::to_string(k) + ".png"), 100, 150 - (100 + 20 * k))) << k;
  const ToolRun none = render({"--time", "5:", "-o", "n-%d.png"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err,
            "rimo-log: a.log: no scans in the time range 5 s to the end: the last is scan 2\n");
}

TEST_F(Render, BadRequestsLeaveNoPicture) {
  const struct {
    std::vector<std::string> options;
    int status;
    std::string message;
  } rows[] = {
      {{"--scan", "3", "-o", "s.png"}, 2, "rimo-log: a.log: no scan 3: the last is scan 2\n"},
      {{"--scans", "0:1", "-o", "frame.png"},
       2,
       "rimo-log: -o frame.png: holds no number (%d, %Nd or %0Nd); one picture per scan needs "
       "a name like frame-%04d.png\n"},
      {{"--scans", "0:1", "-o", "%s-%d.png"},
       2,
       "rimo-log: -o %s-%d.png: holds a conversion other than %d, %Nd or %0Nd; one picture per "
       "scan needs a name like frame-%04d.png\n"},
      {{"--scans", "0:1", "--scan", "1", "-o", "f%d.png"}, 2, ""},
      {{"--size", "10x10", "-o", "s.png"}, 2, ""},
      {{"--zoom", "0", "-o", "s.png"}, 2, ""},
  };
  for (const auto& row : rows) {
    const ToolRun run = render(row.options);
    EXPECT_EQ(run.status, row.status) << row.options[0] << " " << run.err;
    // An empty message means that the wording is not compared, just the status and the folder.
    if (!row.message.empty()) {
      EXPECT_EQ(run.err, row.message);
    }
    EXPECT_EQ(entries(), 1) << "only a.log: " << run.err;
  }

  folder_.write("kept.png", "an earlier picture");
  // Without --force an existing file is not overwritten, and its text must still be there after
  // the refusal.
  EXPECT_EQ(render({"-o", "kept.png"}).status, 2);
  EXPECT_EQ(readWhole(folder_.file("kept.png")), "an earlier picture");
  folder_.write("f-01.png", "an earlier frame");
  // The name already taken is the middle one of three. Had the names been checked one at a time
  // while drawing, f-00.png would exist by now and the folder would hold 4 entries instead of
  // a.log, kept.png and f-01.png.
  EXPECT_EQ(render({"--scans", "0:2", "-o", "f-%02d.png"}).status, 2);
  EXPECT_EQ(entries(), 3) << "no frame drawn while one of them exists";
  ASSERT_EQ(render({"--scans", "0:2", "-o", "f-%02d.png", "--force"}).status, 0);
  // The earlier text would load as a null image, so a valid one shows that the file was replaced.
  EXPECT_FALSE(picture("f-01.png").isNull());
}

// A program without its drawing module beside it (a copy of rimo-log alone): render says
// what is missing, draws nothing, and the rest of the program works without the module.
TEST_F(Render, WithoutTheModuleAPictureIsRefusedWithTheReason) {
  namespace fs = std::filesystem;
  const std::string alone = folder_.file("rimo-log");
  fs::copy_file(RIMO_LOG_TOOL, alone);
  const ToolRun run = runProgram(alone, {"render", "a.log", "-o", "s.png"}, folder_.path(), true);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "rimo-log: render: pictures need rimo-log-render.so, which is not installed (it "
            "comes with rimo-log, in its package)\n");
  EXPECT_FALSE(fs::exists(folder_.file("s.png")));
  EXPECT_EQ(runProgram(alone, {"check", "a.log"}, folder_.path(), true).status, 0);
}

}  // namespace
