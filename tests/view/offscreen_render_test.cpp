// The offscreen renderer: the widget's own picture without a window, pixel for pixel, also
// in a process with no display at all; points where the geometry puts them; pictures it
// cannot draw refused with a reason.

#include <lumo/view/offscreen_render.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <lumo/view/scan_history.h>
#include <lumo/view/scan_painter.h>
#include "fake_range_sensor.h"
#include "picture_helpers.h"
#include "render_cases.h"
#include "view_probe.h"

namespace {

// Equal sizes and every pixel equal; otherwise how many differ and where the first is.
testing::AssertionResult samePicture(const QImage& expected, const QImage& actual) {
  if (expected.size() != actual.size()) {
    return testing::AssertionFailure() << "sizes " << expected.width() << "x" << expected.height()
                                       << " and " << actual.width() << "x" << actual.height();
  }
  int differing = 0;
  QPoint first;
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      if ((expected.pixel(x, y) & 0xffffff) == (actual.pixel(x, y) & 0xffffff)) continue;
      if (differing++ == 0) first = QPoint(x, y);
    }
  }
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << differing << " pixels differ, the first at " << first.x() << ", " << first.y() << ": "
         << std::hex << expected.pixel(first) << " against " << actual.pixel(first);
}

bool blueNear(const QImage& image, QPoint p) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const QPoint q = p + QPoint(dx, dy);
      if (image.rect().contains(q) && isBlue(image.pixel(q))) return true;
    }
  }
  return false;
}

// Mesa rasterises a line that passes exactly between two pixel centres into one or the
// other depending on whether it draws into a window or into a framebuffer object (the
// widget's own context drawing into one gives the offscreen picture exactly; see
// WidgetContextIntoAFramebufferObject). Such a tie moves a ray pixel by one: every pixel
// that differs is blue in one picture, with blue beside it in the other, and no more than
// one pixel in ten thousand differs. Points, grid, axes and arcs match exactly.
testing::AssertionResult sameButForRayTies(const QImage& window, const QImage& offscreen) {
  const testing::AssertionResult exact = samePicture(window, offscreen);
  if (exact || window.size() != offscreen.size()) return exact;
  int differing = 0;
  for (int y = 0; y < window.height(); ++y) {
    for (int x = 0; x < window.width(); ++x) {
      const QPoint p(x, y);
      const QRgb a = window.pixel(p);
      const QRgb b = offscreen.pixel(p);
      if ((a & 0xffffff) == (b & 0xffffff)) continue;
      ++differing;
      const bool tie = (isBlue(a) && !isRed(b) && blueNear(offscreen, p)) ||
                       (isBlue(b) && !isRed(a) && blueNear(window, p));
      if (!tie) {
        return testing::AssertionFailure() << "not a ray's tie at " << x << ", " << y << ": "
                                           << std::hex << a << " against " << b;
      }
    }
  }
  const int allowed = std::max(1, window.width() * window.height() / 10000);
  if (differing > allowed) {
    return testing::AssertionFailure() << differing << " ray pixels moved, more than " << allowed;
  }
  return testing::AssertionSuccess() << differing << " ray pixels moved by a tie";
}

// The widget's framebuffer for the case, with the widget's context released after it.
QImage widgetPicture(const RenderCase& c) {
  ProbeView view;
  if (!view.showAt(c.width, c.height)) {
    ADD_FAILURE() << "the widget could not be shown at " << c.width << "x" << c.height;
    return QImage();
  }
  view.setHistoryMsec(c.history_msec);
  RoomScans().feed(view, c.scans);
  view.setZoomRatio(c.zoom);
  view.setViewOffset(lumo::Point{c.offset_x, c.offset_y});
  view.setDrawMode(c.draw_mode);
  view.setFadeMsec(c.fade_msec);
  const QImage image = view.picture();
  view.doneCurrent();
  return image;
}

ScanHistory roomHistory(const RenderCase& c) {
  ScanHistory history;
  history.setHistoryMsec(c.history_msec);
  RoomScans().feed(history, c.scans);
  return history;
}

class OffscreenMatchesWidget : public testing::TestWithParam<RenderCase> {};

TEST_P(OffscreenMatchesWidget, PixelForPixel) {
  const RenderCase& c = GetParam();
  const QImage expected = widgetPicture(c);
  ASSERT_FALSE(expected.isNull());
  const ScanHistory history = roomHistory(c);
  OffscreenRenderer renderer;
  const QImage image = renderer.render(viewStateOf(c), history.frames());
  ASSERT_FALSE(image.isNull()) << renderer.what();
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_TRUE(sameButForRayTies(expected, image));
#if QT_VERSION_MAJOR >= 6
  // There the widget draws into a framebuffer object too, so no tie falls otherwise.
  EXPECT_TRUE(samePicture(expected, image));
#endif
  EXPECT_STREQ(renderer.what(), "no error.");
  EXPECT_GT(countPixels(image, isRed), 0) << "the case shows no point";
}

INSTANTIATE_TEST_SUITE_P(Views, OffscreenMatchesWidget, testing::ValuesIn(kRenderCases),
                         [](const testing::TestParamInfo<RenderCase>& row) {
                           return row.param.name;
                         });

TEST(OffscreenMatchesWidget, EmptyViewOfAnotherColour) {
  ProbeView view;
  ASSERT_TRUE(view.showAt(200, 150));
  const QImage expected = view.picture();
  view.doneCurrent();
  ViewState state;
  state.width = 200;
  state.height = 150;
  OffscreenRenderer renderer;
  EXPECT_TRUE(samePicture(expected, renderer.render(state, {})));
  // The colour of the background is the state's; nothing else of the picture changes.
  state.clear_color = QColor(0, 64, 0);
  const QImage dark = renderer.render(state, {});
  ASSERT_FALSE(dark.isNull()) << renderer.what();
  EXPECT_EQ(dark.pixel(3, 3), qRgb(0, 64, 0));
}

// The widget's own context, painting the same state with the same painter into a
// framebuffer object instead of its window, gives the offscreen picture pixel for pixel:
// what differs from the window is Mesa's handling of a window, not the drawing.
TEST(OffscreenMatchesWidget, WidgetContextIntoAFramebufferObject) {
  const RenderCase& c = *findRenderCase("ZoomedInHistory");
  const ScanHistory history = roomHistory(c);
  ProbeView view;
  ASSERT_TRUE(view.showAt(c.width, c.height));
  view.makeCurrent();
  QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
  GLuint framebuffer = 0;
  GLuint renderbuffer = 0;
  gl->glGenFramebuffers(1, &framebuffer);
  gl->glGenRenderbuffers(1, &renderbuffer);
  gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl->glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, c.width, c.height);
  gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                renderbuffer);
  ASSERT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  resizeScanGL(c.width, c.height);
  paintScanGL(viewStateOf(c), history.frames());
  QImage inside(c.width, c.height, QImage::Format_RGB32);
  gl->glReadPixels(0, 0, c.width, c.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, inside.bits());
  gl->glBindFramebuffer(GL_FRAMEBUFFER, view.framebufferObject());
  gl->glDeleteRenderbuffers(1, &renderbuffer);
  gl->glDeleteFramebuffers(1, &framebuffer);
  view.doneCurrent();
  OffscreenRenderer renderer;
  EXPECT_TRUE(samePicture(std::move(inside).mirrored(false, true),
                          renderer.render(viewStateOf(c), history.frames())));
}

// The frames a tool builds are the ones the widget keeps from the same scans.
TEST(ScanHistoryOfATool, HoldsTheWidgetsFrames) {
  const RenderCase& c = *findRenderCase("ZoomedInHistory");
  DaxDrawWidget view;
  view.setHistoryMsec(c.history_msec);
  RoomScans().feed(view, c.scans);
  const ScanHistory history = roomHistory(c);
  ASSERT_EQ(history.frames().size(), view.history().size());
  EXPECT_EQ(history.frames().size(), 5u) << "scans 100 .. 500 within 500 ms of the newest";
  for (std::size_t i = 0; i < history.frames().size(); ++i) {
    const ScanFrame& ours = history.frames()[i];
    const ScanFrame& widgets = view.history()[i];
    EXPECT_EQ(ours.timestamp, widgets.timestamp);
    ASSERT_EQ(ours.points.size(), widgets.points.size());
    for (std::size_t k = 0; k < ours.points.size(); ++k) {
      EXPECT_EQ(ours.points[k].x, widgets.points[k].x);
      EXPECT_EQ(ours.points[k].y, widgets.points[k].y);
    }
  }
}

// In a child process whose environment names no display: the picture is the widget's, and
// comes through the PNG file a tool writes.
TEST(OffscreenWithoutDisplay, ProbeProcessDrawsTheWidgetsPicture) {
  for (const char* name : {"StartView", "ZoomedInHistory"}) {
    SCOPED_TRACE(name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString png = folder.filePath("picture.png");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"}) {
      environment.remove(variable);
    }
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(RIMO_RENDER_PROBE, {name, png});
    ASSERT_TRUE(probe.waitForStarted(10000)) << "the probe did not start";
    // The destructor kills a probe that overran.
    ASSERT_TRUE(probe.waitForFinished(60000)) << "the probe did not finish within a minute";
    const std::string output = probe.readAll().toStdString();
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(probe.exitCode(), 0) << output;
    const QImage image(png);
    ASSERT_FALSE(image.isNull()) << "no picture in " << png.toStdString();
    EXPECT_TRUE(sameButForRayTies(widgetPicture(*findRenderCase(name)),
                                  image.convertToFormat(QImage::Format_RGB32)));
  }
}

class OffscreenPicture : public testing::Test {
 protected:
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 200;

  // Readings of 600 mm ahead, 800 mm to the left and 100 mm behind, captured from a sensor
  // as the player does: the points (0, 600), (-800, 0) and (0, -100).
  void SetUp() override {
    FakeRangeSensor sensor;
    sensor.direction = [](int i) { return i * M_PI / 2; };
    sensor.queueScan({600, 800, 100}, 0);
    ASSERT_TRUE(history.captureScan(&sensor));
    state.width = kWidth;
    state.height = kHeight;
  }

  // As the widget's rendering tests: the plane point at the centre, shifted half a pixel
  // so that whole multiples of the zoom ratio land on pixel centres.
  void centreOn(double zoom, int x_mm, int y_mm) {
    state.zoom_ratio = zoom;
    const int half_pixel = static_cast<int>(zoom / 2);
    state.view_x = -x_mm + half_pixel;
    state.view_y = -y_mm + half_pixel;
  }

  QRgb colourAt(const QImage& image, double x_mm, double y_mm) const {
    const lumo::Point offset{static_cast<int32_t>(state.view_x),
                             static_cast<int32_t>(state.view_y)};
    const QPoint p = pixelIn(image.size(), state.zoom_ratio, offset, x_mm, y_mm);
    EXPECT_TRUE(image.rect().contains(p)) << x_mm << ", " << y_mm << " is off the picture";
    return image.rect().contains(p) ? image.pixel(p) : qRgb(1, 2, 3);
  }

  QImage render() {
    QImage image = renderer.render(state, history.frames());
    EXPECT_FALSE(image.isNull()) << renderer.what();
    return image;
  }

  const std::vector<lumo::Point> kScanPoints{{0, 600}, {-800, 0}, {0, -100}};
  ScanHistory history;
  ViewState state;
  OffscreenRenderer renderer;
};

struct PlacementCase {
  const char* name;
  double zoom;
  int centre_x, centre_y;  // [mm]
  int draw_mode;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class OffscreenPlacement : public OffscreenPicture,
                           public testing::WithParamInterface<PlacementCase> {};

TEST_P(OffscreenPlacement, PointsAreRedWhereTheGeometryPutsThem) {
  const PlacementCase& c = GetParam();
  centreOn(c.zoom, c.centre_x, c.centre_y);
  state.draw_mode = c.draw_mode;
  const QImage image = render();
  ASSERT_FALSE(image.isNull());
  for (const lumo::Point& p : kScanPoints) {
    EXPECT_TRUE(isRed(colourAt(image, p.x, p.y))) << "point " << p.x << ", " << p.y;
    // Along the ray, a whole number of pixels from the sensor.
    const double length = std::hypot(p.x, p.y);
    const double half = std::floor(length / c.zoom / 2) * c.zoom;
    EXPECT_EQ(isBlue(colourAt(image, p.x / length * half, p.y / length * half)), c.draw_mode == 1)
        << "ray to " << p.x << ", " << p.y;
  }
  EXPECT_EQ(countPixels(image, isRed), 3) << "one pixel per point, nothing else red";
  EXPECT_EQ(countPixels(image, isBlue) > 0, c.draw_mode == 1);
}

INSTANTIATE_TEST_SUITE_P(Views, OffscreenPlacement,
                         testing::Values(PlacementCase{"Initial", 20, 0, 0, 1},
                                         PlacementCase{"Panned", 20, -300, 200, 1},
                                         PlacementCase{"ZoomedIn", 4, -400, 240, 1},
                                         PlacementCase{"ZoomedOutNoRays", 40, 400, -600, 0}),
                         [](const testing::TestParamInfo<PlacementCase>& row) {
                           return row.param.name;
                         });

struct RefusalCase {
  const char* name;
  int width, height;
  double zoom;
  const char* reason;  // part of what()
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class OffscreenRefusal : public OffscreenPicture,
                         public testing::WithParamInterface<RefusalCase> {};

TEST_P(OffscreenRefusal, GivesANullImageAndTheReasonThenDrawsAgain) {
  const RefusalCase& c = GetParam();
  ViewState bad = state;
  bad.width = c.width;
  bad.height = c.height;
  bad.zoom_ratio = c.zoom;
  EXPECT_TRUE(renderer.render(bad, history.frames()).isNull());
  EXPECT_THAT(renderer.what(), testing::HasSubstr(c.reason));
  // The renderer is not left broken.
  EXPECT_EQ(countPixels(render(), isRed), 3);
  EXPECT_STREQ(renderer.what(), "no error.");
}

INSTANTIATE_TEST_SUITE_P(
    States, OffscreenRefusal,
    testing::Values(RefusalCase{"NoWidth", 0, 100, 20, "0x100 pixels"},
                    RefusalCase{"NegativeHeight", 100, -5, 20, "100x-5 pixels"},
                    RefusalCase{"BeyondTheLargest", 1 << 20, 10, 20, "beyond"},
                    RefusalCase{"ZeroZoom", 100, 100, 0, "zoom ratio"},
                    RefusalCase{"NegativeZoom", 100, 100, -2, "zoom ratio"},
                    RefusalCase{"ZoomNotANumber", 100, 100,
                                std::numeric_limits<double>::quiet_NaN(), "zoom ratio"},
                    RefusalCase{"InfiniteZoom", 100, 100, std::numeric_limits<double>::infinity(),
                                "zoom ratio"}),
    [](const testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

// One renderer for a run of pictures of changing sizes draws each as a fresh one would; a
// second renderer alive at the same time keeps working when the first goes.
TEST_F(OffscreenPicture, RenderersDrawSuccessiveSizesAndOutliveEachOther) {
  std::vector<QImage> fresh;
  const QSize sizes[] = {{300, 200}, {120, 90}, {300, 200}};
  for (const QSize& size : sizes) {
    state.width = size.width();
    state.height = size.height();
    OffscreenRenderer one;
    fresh.push_back(one.render(state, history.frames()));
  }
  auto other = std::make_unique<OffscreenRenderer>();
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    state.width = sizes[i].width();
    state.height = sizes[i].height();
    EXPECT_TRUE(samePicture(fresh[i], render())) << "picture " << i;
    EXPECT_TRUE(samePicture(fresh[i], other->render(state, history.frames()))) << "picture " << i;
  }
  other.reset();
  EXPECT_TRUE(samePicture(fresh.back(), render())) << "after the other renderer went";
}

// A widget's context current on the thread: refused with the reason, the widget untouched.
TEST_F(OffscreenPicture, RefusesWhileAWidgetsContextIsCurrent) {
  ProbeView view;
  ASSERT_TRUE(view.showAt(kWidth, kHeight));
  const QImage before = view.picture();
  view.makeCurrent();
  EXPECT_TRUE(renderer.render(state, history.frames()).isNull());
  EXPECT_THAT(renderer.what(), testing::HasSubstr("another OpenGL context is current"));
  EXPECT_TRUE(samePicture(before, view.picture()));
  view.doneCurrent();
  EXPECT_EQ(countPixels(render(), isRed), 3);
}

}  // namespace
