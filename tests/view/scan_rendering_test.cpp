// The scan view's picture, read back from a real OpenGL framebuffer: background, fading
// grid, axes, arcs, rays and points where the geometry puts them.

#include <gtest/gtest.h>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "fake_range_sensor.h"
#include "picture_helpers.h"
#include "view_probe.h"

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;
constexpr int kTolerance = 3;  // 8-bit rounding of each blended layer

class Rendering : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(view.showAt(kWidth, kHeight)); }

  // Shows the plane point (x_mm, y_mm) at the centre, shifted by half a pixel so that every
  // whole multiple of the zoom ratio lands on a pixel centre: lines there cover exactly one
  // row or column. zoom must be an even number of millimetres or an even fraction.
  void centreOn(double zoom, int x_mm, int y_mm) {
    view.setZoomRatio(zoom);
    const int half_pixel = static_cast<int>(zoom / 2);
    view.setViewOffset(lumo::Point{-x_mm + half_pixel, -y_mm + half_pixel});
  }

  // The image pixel a plane point falls in at the view's zoom and offset.
  QPoint pixelOf(double x_mm, double y_mm) const {
    return pixelIn(view.size(), view.zoomRatio(), view.viewOffset(), x_mm, y_mm);
  }

  QRgb colourAt(const QImage& image, double x_mm, double y_mm) const {
    const QPoint p = pixelOf(x_mm, y_mm);
    EXPECT_TRUE(image.rect().contains(p)) << x_mm << ", " << y_mm << " is off the view";
    return image.rect().contains(p) ? image.pixel(p) : qRgb(1, 2, 3);
  }

  // Feeds a scan through a sensor: readings of 600 mm ahead, 800 mm to the left and
  // 100 mm behind, i.e. the points (0, 600), (-800, 0) and (0, -100) in the view.
  void captureKnownScan() {
    FakeRangeSensor sensor;
    sensor.direction = [](int i) { return i * M_PI / 2; };
    sensor.queueScan({600, 800, 100}, 0);
    view.captureScan(&sensor);
    ASSERT_EQ(view.history().size(), 1u);
  }

  // Three frames of one point each, rays at a slant, kept together by a long history.
  void addThreeFrames() {
    view.setHistoryMsec(1000);
    int timestamp = 0;
    for (const lumo::Point& p : kSlantPoints) {
      std::vector<lumo::Point> points{p};
      view.addPoints(points, timestamp += 10);
    }
    ASSERT_EQ(view.history().size(), 3u);
  }

  const std::vector<lumo::Point> kKnownScanPoints{{0, 600}, {-800, 0}, {0, -100}};
  const std::vector<lumo::Point> kSlantPoints{{600, 800}, {-600, 800}, {800, -600}};
  ProbeView view;
};

TEST_F(Rendering, EmptyViewShowsOnlyBackgroundGridAxesAndArcs) {
  const QImage image = view.picture();
  ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
  EXPECT_EQ(countPixels(image, isGrey), kWidth * kHeight) << "colour without any scan";
  EXPECT_GT(countPixels(image, isWhite), kWidth * kHeight / 2);
  EXPECT_GT(countPixels(image, [](QRgb c) { return !isWhite(c); }), kWidth + kHeight);
}

TEST_F(Rendering, AxesBoundariesAndArcsAreDarkGrey) {
  centreOn(20, 0, 0);
  const QImage image = view.picture();
  const int line = blendedGrey({{0.3, 1.0}});
  // Axes, one boundary line and the 1000 mm and 2000 mm arcs, away from every crossing.
  for (const QPointF& p : {QPointF(0, 700), QPointF(-1300, 0), QPointF(-1000, -1000),
                           QPointF(0, 1000), QPointF(2000, 0), QPointF(-2000, 0)}) {
    EXPECT_NEAR(qGreen(colourAt(image, p.x(), p.y())), line, kTolerance)
        << "at " << p.x() << ", " << p.y();
  }
  // At 1000 mm from the sensor: on the arc above it, in the open sector below it none.
  EXPECT_NEAR(qGreen(colourAt(image, 200, 980)), line, kTolerance);
  EXPECT_TRUE(isWhite(colourAt(image, 200, -980))) << "arc in the open sector";
  EXPECT_TRUE(isWhite(colourAt(image, 500, 700)));
}

TEST_F(Rendering, ArcsSpanTheSectorInFrontAndBoundariesGoBothWays) {
  const int line = blendedGrey({{0.3, 1.0}});
  const auto onCircle = [](double radius, double degrees) {
    return QPointF(radius * std::cos(degrees * M_PI / 180),
                   radius * std::sin(degrees * M_PI / 180));
  };
  centreOn(20, 0, 0);
  QImage image = view.picture();
  // The 1000 mm arc reaches 45 degrees below the x axis on both sides, and no further.
  for (double degrees : {-30.0, 210.0, 100.0}) {
    const QPointF p = onCircle(1000, degrees);
    EXPECT_NEAR(qGreen(colourAt(image, p.x(), p.y())), line, kTolerance) << degrees << " degrees";
  }
  for (double degrees : {-60.0, 240.0}) {
    const QPointF p = onCircle(1000, degrees);
    EXPECT_TRUE(isWhite(colourAt(image, p.x(), p.y()))) << degrees << " degrees";
  }
  EXPECT_NEAR(qGreen(colourAt(image, 1300, -1300)), line, kTolerance) << "right boundary";

  // The outermost arc is 30000 mm out, and so are the boundary lines' ends.
  centreOn(500, 0, 0);
  image = view.picture();
  const QPointF outermost = onCircle(30000, 100);
  const QPointF beyond = onCircle(31000, 100);
  EXPECT_NEAR(qGreen(colourAt(image, outermost.x(), outermost.y())), line, kTolerance);
  EXPECT_TRUE(isWhite(colourAt(image, beyond.x(), beyond.y())));
  EXPECT_NEAR(qGreen(colourAt(image, 29000, -29000)), line, kTolerance) << "boundary's end";
  EXPECT_TRUE(isWhite(colourAt(image, 32000, -32000))) << "past the boundary's end";
}

// Which grid levels show at a zoom ratio, and how faded: (grey, alpha) of the 10 mm, 100 mm
// and 1000 mm levels; alpha < 0 for a level that is not drawn.
struct GridCase {
  const char* name;
  double zoom;
  double alpha[3];
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class GridLevels : public Rendering, public testing::WithParamInterface<GridCase> {};

TEST_P(GridLevels, FadeByZoomRatio) {
  const GridCase& c = GetParam();
  const double greys[3] = {0.8, 0.6, 0.3};
  // A view clear of axes and arcs, near the lines at x = 800, 960 and 1000 mm.
  centreOn(c.zoom, 880, 1240);
  const QImage image = view.picture();
  struct Sample {
    const char* what;
    double x_mm, y_mm;
    int coarsest_level;  // the line is one of levels 1 .. this; 0 between lines
  };
  const Sample samples[] = {{"10 mm line", 960, 1255, 1},
                            {"100 mm line", 800, 1255, 2},
                            {"1000 mm line", 1000, 1255, 3},
                            {"horizontal 100 mm line", 965, 1200, 2},
                            {"between lines", 965, 1255, 0}};
  for (const Sample& s : samples) {
    std::vector<std::pair<double, double>> layers;
    for (int level = 0; level < s.coarsest_level; ++level) {
      if (c.alpha[level] >= 0) layers.emplace_back(greys[level], c.alpha[level]);
    }
    const QRgb colour = colourAt(image, s.x_mm, s.y_mm);
    EXPECT_TRUE(isGrey(colour)) << s.what;
    EXPECT_NEAR(qGreen(colour), blendedGrey(layers), kTolerance) << s.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Zooms, GridLevels,
                         testing::Values(GridCase{"AllThreeAt2", 2, {0.5, 0.875, 0.9375}},
                                         // The 10 mm level is drawn at alpha 0: invisible.
                                         GridCase{"FineLevelGoneAt4", 4, {0.0, 0.75, 0.875}},
                                         GridCase{"OnlyMetresAt20", 20, {-1, -1, 0.375}},
                                         GridCase{"NoneAt40", 40, {-1, -1, -1}}),
                         [](const testing::TestParamInfo<GridCase>& instance) {
                           return instance.param.name;
                         });

struct PlacementCase {
  const char* name;
  double zoom;
  int centre_x, centre_y;  // [mm]
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PointPlacement : public Rendering, public testing::WithParamInterface<PlacementCase> {};

TEST_P(PointPlacement, PointsAreRedWhereTheGeometryPutsThem) {
  const PlacementCase& c = GetParam();
  captureKnownScan();
  centreOn(c.zoom, c.centre_x, c.centre_y);
  const QImage image = view.picture();
  for (const lumo::Point& p : kKnownScanPoints) {
    EXPECT_TRUE(isRed(colourAt(image, p.x, p.y))) << "point " << p.x << ", " << p.y;
    // Along the ray, a whole number of pixels from the sensor.
    const double half = std::floor(std::hypot(p.x, p.y) / c.zoom / 2) * c.zoom;
    const double length = std::hypot(p.x, p.y);
    EXPECT_TRUE(isBlue(colourAt(image, p.x / length * half, p.y / length * half)))
        << "ray to " << p.x << ", " << p.y;
  }
  EXPECT_EQ(countPixels(image, isRed), 3) << "one pixel per point, nothing else red";
}

INSTANTIATE_TEST_SUITE_P(Views, PointPlacement,
                         testing::Values(PlacementCase{"Initial", 20, 0, 0},
                                         PlacementCase{"Panned", 20, -300, 200},
                                         PlacementCase{"ZoomedIn", 4, -400, 240},
                                         PlacementCase{"ZoomedOut", 40, 400, -600}),
                         [](const testing::TestParamInfo<PlacementCase>& instance) {
                           return instance.param.name;
                         });

struct DrawModeCase {
  const char* name;
  int mode;
  bool rays;
};

void PrintTo(const DrawModeCase& c, std::ostream* os) { *os << c.name; }

class DrawModes : public Rendering, public testing::WithParamInterface<DrawModeCase> {};

TEST_P(DrawModes, RaysOnlyInModeOneToEveryFrame) {
  addThreeFrames();
  centreOn(20, 0, 0);
  view.setDrawMode(GetParam().mode);
  const QImage image = view.picture();
  for (const lumo::Point& p : kSlantPoints) {
    EXPECT_TRUE(isRed(colourAt(image, p.x, p.y))) << "point " << p.x << ", " << p.y;
    EXPECT_EQ(isBlue(colourAt(image, p.x / 2.0, p.y / 2.0)), GetParam().rays)
        << "ray to " << p.x << ", " << p.y;
  }
  EXPECT_EQ(countPixels(image, isBlue) > 0, GetParam().rays);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DrawModes,
    testing::Values(DrawModeCase{"Points", 0, false}, DrawModeCase{"Rays", 1, true},
                    DrawModeCase{"Two", 2, false}, DrawModeCase{"Negative", -1, false}),
    [](const testing::TestParamInfo<DrawModeCase>& instance) { return instance.param.name; });

// A history faded over fade_msec: the frames at 10, 20 and 30 ms of addThreeFrames, each
// point's share of white (0 for pure red) and whether a ray goes to it.
struct FadeCase {
  const char* name;
  int mode;
  int fade_msec;
  double white[3];  // oldest first
  bool ray[3];
};

void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }

class FadedHistory : public Rendering, public testing::WithParamInterface<FadeCase> {};

TEST_P(FadedHistory, OlderFramesLighterAndOnlyTheNewestWithRays) {
  const FadeCase& c = GetParam();
  addThreeFrames();
  centreOn(20, 0, 0);
  view.setDrawMode(c.mode);
  view.setFadeMsec(c.fade_msec);
  const QImage image = view.picture();
  for (int k = 0; k < 3; ++k) {
    const lumo::Point& p = kSlantPoints[static_cast<size_t>(k)];
    const QRgb point = colourAt(image, p.x, p.y);
    const int white = static_cast<int>(std::lround(c.white[k] * 255));
    EXPECT_EQ(qRed(point), 255) << "frame " << k;
    EXPECT_NEAR(qGreen(point), white, kTolerance) << "frame " << k;
    EXPECT_NEAR(qBlue(point), white, kTolerance) << "frame " << k;
    EXPECT_EQ(isBlue(colourAt(image, p.x / 2.0, p.y / 2.0)), c.ray[k]) << "ray of frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fades, FadedHistory,
    testing::Values(FadeCase{"NoneAsThePlayerDraws", 1, 0, {0, 0, 0}, {true, true, true}},
                    FadeCase{"OverTheWholeHistory", 1, 40, {0.3, 0.15, 0}, {false, false, true}},
                    FadeCase{
                        "PointsOnlyPastTheLightest", 0, 10, {0.6, 0.6, 0}, {false, false, false}}),
    [](const testing::TestParamInfo<FadeCase>& instance) { return instance.param.name; });

// An older point on the newest frame's ray stays a point, a light red on the blue.
TEST_F(Rendering, FadedPointsLieOnTopOfTheNewestRays) {
  view.setHistoryMsec(1000);
  std::vector<lumo::Point> older{{0, 500}};
  std::vector<lumo::Point> newest{{0, 1000}};
  view.addPoints(older, 0);
  view.addPoints(newest, 100);
  centreOn(20, 0, 0);
  view.setFadeMsec(100);
  const QImage image = view.picture();
  const QRgb faded = colourAt(image, 0, 500);
  EXPECT_EQ(qRed(faded), 255);
  EXPECT_GT(qGreen(faded), 100) << "lighter than the newest red";
  EXPECT_TRUE(isBlue(colourAt(image, 0, 700))) << "the newest frame's ray";
  EXPECT_TRUE(isRed(colourAt(image, 0, 1000)));
}

struct PointSizeCase {
  const char* name;
  double zoom;
  int side;  // [pixels]
};

void PrintTo(const PointSizeCase& c, std::ostream* os) { *os << c.name; }

class PointSize : public Rendering, public testing::WithParamInterface<PointSizeCase> {};

TEST_P(PointSize, GrowsOnlyBelowOneMillimetrePerPixel) {
  std::vector<lumo::Point> points{lumo::Point{0, 1000}};
  view.addPoints(points, 0);
  view.setZoomRatio(GetParam().zoom);
  view.setViewOffset(lumo::Point{0, -1000});
  const QImage image = view.picture();
  QRect red;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (isRed(image.pixel(x, y))) red |= QRect(x, y, 1, 1);
    }
  }
  const int side = GetParam().side;
  EXPECT_EQ(red.size(), QSize(side, side));
  EXPECT_EQ(countPixels(image, isRed), side * side);
  EXPECT_TRUE(red.contains(pixelOf(0, 1000)) ||
              red.adjusted(-1, -1, 1, 1).contains(pixelOf(0, 1000)));
}

INSTANTIATE_TEST_SUITE_P(Zooms, PointSize,
                         testing::Values(PointSizeCase{"At20", 20, 1}, PointSizeCase{"At1", 1, 1},
                                         PointSizeCase{"AtHalf", 0.5, 2},
                                         PointSizeCase{"AtQuarter", 0.25, 4}),
                         [](const testing::TestParamInfo<PointSizeCase>& instance) {
                           return instance.param.name;
                         });

// Dragging 40 pixels right and 30 down moves grid, axes, arcs, rays and points alike.
TEST_F(Rendering, DragMovesTheWholePictureTogether) {
  captureKnownScan();
  centreOn(20, 0, 0);
  const QImage before = view.picture();
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  movePointer(&view, QPoint(140, 130), Qt::LeftButton);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(140, 130));
  const QImage after = view.picture();

  int differing = 0;
  for (int y = 0; y + 30 < kHeight; ++y) {
    for (int x = 0; x + 40 < kWidth; ++x)
      differing += before.pixel(x, y) != after.pixel(x + 40, y + 30);
  }
  EXPECT_EQ(differing, 0);
  for (const lumo::Point& p : kKnownScanPoints) {
    EXPECT_TRUE(isRed(colourAt(after, p.x, p.y)));
  }
  EXPECT_NE(before, after);
}

// Horizontal lines and the horizontal axis span the full width whatever the aspect.
TEST(RenderingAspect, WideViewLinesSpanTheWidth) {
  ProbeView view;
  ASSERT_TRUE(view.showAt(300, 100));
  view.setViewOffset(lumo::Point{10, 10});  // origin at a pixel centre
  const QImage image = view.picture();
  const int axis_row = 100 - 1 - 50;  // 50.5 pixels up
  const int metre_row = 100 - 1 - 0;  // y = -1000 mm: 0.5 pixels up
  const int axis_column = 150;        // 150.5 pixels across
  for (int x = 0; x < 300; ++x) {
    EXPECT_LE(qGreen(image.pixel(x, axis_row)), blendedGrey({{0.3, 1.0}}) + kTolerance) << x;
    EXPECT_FALSE(isWhite(image.pixel(x, metre_row))) << x;
  }
  for (int y = 0; y < 100; ++y) EXPECT_FALSE(isWhite(image.pixel(axis_column, y))) << y;
}

TEST_F(Rendering, ClearedViewDrawsNoPoints) {
  captureKnownScan();
  EXPECT_GT(countPixels(view.picture(), isRed), 0);
  view.clear();
  const QImage image = view.picture();
  EXPECT_EQ(countPixels(image, isRed), 0);
  EXPECT_EQ(countPixels(image, isBlue), 0);
}

}  // namespace
