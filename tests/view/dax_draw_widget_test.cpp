// The scan view as a widget: its start state, zoom, pan and the pointer read-out.

#include <lumo/view/dax_draw_widget.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QWheelEvent>

#include <cmath>
#include <limits>

#include "view_probe.h"

namespace {

TEST(DaxDrawWidget, StartsAsAnEmptyViewAtTwentyMillimetresPerPixel) {
  DaxDrawWidget view;
  EXPECT_STREQ(view.metaObject()->className(), "DaxDrawWidget");
  EXPECT_EQ(view.minimumSize(), QSize(100, 100));
  EXPECT_EQ(view.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(view.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
  EXPECT_TRUE(view.hasMouseTracking());
  EXPECT_DOUBLE_EQ(view.zoomRatio(), 20.0);
  EXPECT_EQ(view.viewOffset().x, 0);
  EXPECT_EQ(view.viewOffset().y, 0);
  EXPECT_TRUE(view.history().empty());
}

// A shown view of 200 x 100 pixels whose paints are counted.
class ShownView : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(view.showAt(200, 100)); }

  void wheel(QPoint angle_delta) {
    QWheelEvent event(QPointF(100, 50), view.mapToGlobal(QPoint(100, 50)), QPoint(), angle_delta,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    event.ignore();
    QApplication::sendEvent(&view, &event);
    EXPECT_TRUE(event.isAccepted());
  }

  ProbeView view;
};

struct WheelCase {
  const char* name;
  double start;
  QPoint angle_delta;  // eighths of a degree
  double expected;
};

void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }

class WheelTest : public ShownView, public testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, ZoomsByTenPercentPerNotchAndRepaintsOnce) {
  const WheelCase& c = GetParam();
  view.setZoomRatio(c.start);
  view.paints = 0;
  wheel(c.angle_delta);
  EXPECT_DOUBLE_EQ(view.zoomRatio(), c.expected);
  EXPECT_EQ(view.paints, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Deltas, WheelTest,
    testing::Values(WheelCase{"OneNotchForwardZoomsOut", 20, {0, 120}, 20 * 1.1},
                    WheelCase{"OneNotchBackZoomsIn", 20, {0, -120}, 20 / 1.1},
                    WheelCase{"TwoNotches", 20, {0, 240}, 20 * std::pow(1.1, 2)},
                    // Fine-resolution wheels: below one step, still a repaint.
                    WheelCase{"HalfNotchIsNoStep", 20, {0, 60}, 20},
                    WheelCase{"SmallBackwardDeltaTruncatesToZero", 20, {0, -7}, 20},
                    WheelCase{"HorizontalWheelZoomsToo", 20, {120, 0}, 20 * 1.1},
                    // A diagonal swipe counts by its larger part, whichever way it goes.
                    WheelCase{"MostlySidewaysSwipe", 20, {240, -16}, 20 * std::pow(1.1, 2)},
                    WheelCase{"MostlyUpwardSwipe", 20, {8, -120}, 20 / 1.1},
                    WheelCase{"CappedAt500", 480, {0, 120}, 500},
                    WheelCase{"StaysAt500", 500, {0, 120}, 500},
                    WheelCase{"FloorAt0_05", 0.05, {0, -120}, 0.05},
                    WheelCase{"JustAboveTheFloorIsClamped", 0.052, {0, -120}, 0.05}),
    [](const testing::TestParamInfo<WheelCase>& instance) { return instance.param.name; });

void processEvents() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A redraw has drawn before it returns, once; putting that picture on the window draws
// nothing again, while a paint the toolkit asks for itself still draws. Only the events
// the toolkit posts are run: other test windows on the same display may expose this one
// at any time, and each exposure paints.
TEST_F(ShownView, RedrawDrawsOnceBeforeItReturns) {
  view.redraw(-1);
  EXPECT_EQ(view.paints, 1);
  view.redraw(-1);
  EXPECT_EQ(view.paints, 2) << "a second redraw at once after the first";
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(view.paints, 2);
  view.update();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(view.paints, 3);
}

// The picture has the framebuffer's pixels, more than the widget's on a scaled screen (the
// scaled run of FollowsThePointerOnAScaledScreen runs this too).
TEST_F(ShownView, PictureHasTheFramebuffersPixels) {
  const qreal ratio = view.devicePixelRatioF();
  const QImage picture = view.picture();
  EXPECT_EQ(picture.size(), QSize(static_cast<int>(200 * ratio), static_cast<int>(100 * ratio)));
  EXPECT_EQ(view.paints, 1);
}

// A new size between a redraw and the next pass of the event loop is drawn at that size.
TEST_F(ShownView, ResizeAfterARedrawDrawsTheNewSize) {
  view.redraw(-1);
  view.resize(160, 120);
  processEvents();
  EXPECT_GE(view.paints, 2);
  EXPECT_EQ(view.picture().size(), QSize(160, 120));
}

TEST_F(ShownView, ZoomRatioIsStoredAsGivenButZeroNegativeAndNonFiniteAreRefused) {
  view.setZoomRatio(1000.0);  // no bounds for a direct setting
  EXPECT_DOUBLE_EQ(view.zoomRatio(), 1000.0);
  view.setZoomRatio(0.001);
  EXPECT_DOUBLE_EQ(view.zoomRatio(), 0.001);
  EXPECT_EQ(view.paints, 2);

  view.setZoomRatio(7.5);
  view.paints = 0;
  for (double refused :
       {0.0, -0.0, -3.0, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    view.setZoomRatio(refused);
    EXPECT_DOUBLE_EQ(view.zoomRatio(), 7.5) << "after " << refused;
  }
  EXPECT_EQ(view.paints, 0);
}

TEST_F(ShownView, ResetViewRestoresOffsetAndZoomAndRepaints) {
  view.setViewOffset(lumo::Point{300, -400});
  view.setZoomRatio(3.0);
  view.paints = 0;
  view.resetView();
  EXPECT_DOUBLE_EQ(view.zoomRatio(), 20.0);
  EXPECT_EQ(view.viewOffset().x, 0);
  EXPECT_EQ(view.viewOffset().y, 0);
  EXPECT_EQ(view.paints, 1);
}

TEST_F(ShownView, SettingsThatWaitForTheNextPaint) {
  view.setDrawMode(0);
  view.setHistoryMsec(500);
  view.setViewOffset(lumo::Point{-12, 34});
  EXPECT_EQ(view.paints, 0);
  EXPECT_EQ(view.viewOffset().x, -12);
  EXPECT_EQ(view.viewOffset().y, 34);
}

struct PointerCase {
  const char* name;
  QPoint pointer;
  lumo::Point offset;
  double zoom;
  bool active;
  long x_mm;
  long y_mm;
};

void PrintTo(const PointerCase& c, std::ostream* os) { *os << c.name; }

class PointerTest : public ShownView, public testing::WithParamInterface<PointerCase> {};

TEST_P(PointerTest, ReportsThePlanePointUnderThePointer) {
  const PointerCase& c = GetParam();
  view.setViewOffset(c.offset);
  view.setZoomRatio(c.zoom);
  QSignalSpy spy(&view, &DaxDrawWidget::position);
  movePointer(&view, c.pointer);
  ASSERT_EQ(spy.count(), 1);
  const QList<QVariant> args = spy.takeFirst();
  EXPECT_EQ(args.at(0).toBool(), c.active);
  EXPECT_EQ(args.at(1).value<long>(), c.x_mm);
  EXPECT_EQ(args.at(2).value<long>(), c.y_mm);
}

INSTANTIATE_TEST_SUITE_P(
    Pointers, PointerTest,
    testing::Values(PointerCase{"Centre", {100, 50}, {0, 0}, 20, true, 0, 0},
                    PointerCase{"TopLeft", {0, 0}, {0, 0}, 20, true, -2000, 1000},
                    PointerCase{"BottomRight", {199, 99}, {0, 0}, 20, true, 1980, -980},
                    PointerCase{
                        "OffsetShiftsThePlane", {100, 50}, {300, -400}, 20, true, -300, 400},
                    // 2.5 and -2.5 both truncate toward zero.
                    PointerCase{"TruncatesRight", {101, 49}, {0, 0}, 2.5, true, 2, 2},
                    PointerCase{"TruncatesLeft", {99, 51}, {0, 0}, 2.5, true, -2, -2},
                    PointerCase{"OnePastTheRightEdge", {200, 50}, {0, 0}, 20, false, -1, -1},
                    PointerCase{"OnePastTheBottomEdge", {100, 100}, {0, 0}, 20, false, -1, -1},
                    PointerCase{"LeftOfTheWidget", {-1, 50}, {0, 0}, 20, false, -1, -1},
                    PointerCase{"AboveTheWidget", {100, -1}, {0, 0}, 20, false, -1, -1}),
    [](const testing::TestParamInfo<PointerCase>& instance) { return instance.param.name; });

TEST(PointerReadOut, OddWidthRoundsTheHalfDown) {
  ProbeView view;
  ASSERT_TRUE(view.showAt(101, 101));
  QSignalSpy spy(&view, &DaxDrawWidget::position);
  movePointer(&view, QPoint(50, 50));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(1).value<long>(), 0);
  EXPECT_EQ(spy.at(0).at(2).value<long>(), 0);
}

// On a screen that scales widgets the framebuffer has more pixels than the widget: the
// centre still reads (0, 0) and one past an edge still reads as outside, and the picture
// has the framebuffer's size. The cases run again in a child process of this test on a
// screen scaled by 2.
TEST(PointerReadOut, FollowsThePointerOnAScaledScreen) {
  if (qgetenv("QT_SCALE_FACTOR") == "2") GTEST_SKIP() << "this is the scaled run";
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_SCALE_FACTOR", "2");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=Pointers/PointerTest.ReportsThePlanePointUnderThePointer/"
               "Centre:*/OnePastTheRightEdge:*/OnePastTheBottomEdge:"
               "ShownView.PictureHasTheFramebuffersPixels"});
  ASSERT_TRUE(child.waitForFinished(120000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
}

TEST_F(ShownView, DragPansByThePointerTravelAndRepaintsOnRelease) {
  QSignalSpy spy(&view, &DaxDrawWidget::position);
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  movePointer(&view, QPoint(60, 50), Qt::LeftButton);
  // 10 pixels right at 20 mm per pixel.
  EXPECT_EQ(view.viewOffset().x, 200);
  EXPECT_EQ(view.viewOffset().y, 0);
  movePointer(&view, QPoint(60, 60), Qt::LeftButton);
  // 10 pixels down: the plane's y grows upward.
  EXPECT_EQ(view.viewOffset().y, -200);
  EXPECT_EQ(view.paints, 0);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
  EXPECT_EQ(view.paints, 1);

  // The read-out uses the offsets as moved by the same event.
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(0).at(1).value<long>(), (60 - 100) * 20 - 200);
  EXPECT_EQ(spy.at(1).at(2).value<long>(), (50 - 60) * 20 + 200);

  // No button held: the pointer moves, the view stays.
  movePointer(&view, QPoint(10, 10));
  EXPECT_EQ(view.viewOffset().x, 200);
  EXPECT_EQ(view.viewOffset().y, -200);
}

TEST_F(ShownView, AnyButtonDrags) {
  QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
  movePointer(&view, QPoint(45, 50), Qt::RightButton);
  QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, QPoint(45, 50));
  EXPECT_EQ(view.viewOffset().x, -100);
}

TEST_F(ShownView, PressAndReleaseInPlaceRepaintsOnceAndChangesNothing) {
  view.setViewOffset(lumo::Point{30, 40});
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(70, 20));
  EXPECT_EQ(view.paints, 0);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(70, 20));
  EXPECT_EQ(view.paints, 1);
  EXPECT_EQ(view.viewOffset().x, 30);
  EXPECT_EQ(view.viewOffset().y, 40);
  EXPECT_DOUBLE_EQ(view.zoomRatio(), 20.0);
}

TEST_F(ShownView, ViewOffsetTruncatesTowardZero) {
  view.setZoomRatio(2.5);
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  movePointer(&view, QPoint(49, 49), Qt::LeftButton);  // -2.5 mm across, +2.5 mm up
  EXPECT_EQ(view.viewOffset().x, -2);
  EXPECT_EQ(view.viewOffset().y, 2);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(49, 49));
}

}  // namespace
