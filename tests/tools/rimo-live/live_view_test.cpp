// What the view shows of the stream, as rimo-live sets it: a persistence that keeps the
// scans of the last moments, the newest in full red and the older ones lighter, rays to the
// newest alone; and points without rays. Read from the window's own picture.

#include <algorithm>

#include "live_test_support.h"

namespace live_test {
namespace {

constexpr double kZoom = 35.0;  // [mm per pixel]: the whole room in view

// The newest scan's red, and a point's red lightened toward white: as a scan 130 ms old or
// older is drawn, still plain on the white ground.
bool isFullRed(QRgb pixel) { return qRed(pixel) > 240 && qGreen(pixel) < 20 && qBlue(pixel) < 20; }
bool isFadedRed(QRgb pixel) {
  return qRed(pixel) > 240 && qGreen(pixel) >= 20 && qGreen(pixel) <= 170 &&
         std::abs(qGreen(pixel) - qBlue(pixel)) <= 3;
}

class LiveView : public LiveTest {
 protected:
  // The window on a sensor, drawing; the view zoomed out on the whole room.
  rimo_sim::PtySensor& watch() {
    rimo_sim::PtySensor& sim = startSensor();
    openWindow(sim.devicePath());
    live().view_->setZoomRatio(kZoom);
    EXPECT_TRUE(until([&] { return drawing(3); })) << message();
    return sim;
  }

  // The picture held after at least scans more were drawn.
  QImage heldPicture(long scans) {
    const long drawn = live().scans_drawn_;
    EXPECT_TRUE(until([&] { return drawing(drawn + scans); })) << message();
    live().pause_action_->trigger();
    QTest::qWait(50);  // a repaint already asked for
    return live().view_->grabPainted();
  }

  void choosePersistence(int msec) {
    for (QAction* choice : live().persistence_group_->actions()) {
      if (choice->data().toInt() == msec) choice->trigger();
    }
    ASSERT_EQ(live().persistence_msec_, msec);
  }

  // Where scan `older` shows in the picture, and no scan from `newer` to `newest` near it.
  Pixels onlyOlder(const rimo_sim::PtySensor& sim, const QImage& picture, int older, int newer,
                   int newest) {
    Pixels others;
    for (int n = newer; n <= newest; ++n) {
      const Pixels each = scenePixels(sim, n, picture.width(), picture.height(), kZoom);
      others.insert(each.begin(), each.end());
    }
    Pixels found;
    for (const auto& [column, row] :
         scenePixels(sim, older, picture.width(), picture.height(), kZoom)) {
      bool clear = true;
      for (int dy = -1; dy <= 1 && clear; ++dy)
        for (int dx = -1; dx <= 1 && clear; ++dx) clear = !others.count({column + dx, row + dy});
      if (clear) found.insert({column, row});
    }
    return found;
  }
};

TEST_F(LiveView, PersistenceKeepsTheLastScansWithTheOlderOnesLighter) {
  rimo_sim::PtySensor& sim = watch();
  const QImage single = heldPicture(1);
  const size_t single_rays = pixelsWhere(single, isBlue).size();
  live().pause_action_->trigger();

  // "]" three times: 200, 500, then 1000 ms.
  for (int i = 0; i < 3; ++i) press(Qt::Key_BracketRight);
  ASSERT_EQ(live().persistence_msec_, 1000);
  EXPECT_EQ(live().persistence_menu_->menuAction()->text(), "Persistence: 1 s");
  const QImage picture = heldPicture(15);

  const std::deque<ScanFrame>& history = live().view_->history();
  ASSERT_GE(history.size(), 5u) << "about ten scans a second";
  EXPECT_LE(history.back().timestamp - history.front().timestamp, 1000);
  EXPECT_GE(history.back().timestamp - history.front().timestamp, 500);
  const int newest = sentWith(sim, history.back().timestamp);
  const int oldest = sentWith(sim, history.front().timestamp);
  ASSERT_GE(oldest, 0);
  ASSERT_GT(newest, oldest);

  const Pixels expected = scenePixels(sim, newest, picture.width(), picture.height(), kZoom);
  const Pixels red = pixelsWhere(picture, isFullRed);
  size_t found = 0;
  for (const auto& [column, row] : expected) found += near(red, column, row);
  EXPECT_GE(found, expected.size() * 98 / 100) << "the newest scan in full red";

  // The round object moved: where it stood in the oldest scan, away from the last two,
  // shows in a lighter red.
  const Pixels older = onlyOlder(sim, picture, oldest, newest - 1, newest);
  ASSERT_GE(older.size(), 5u) << "the object moved between the two";
  const Pixels faded = pixelsWhere(picture, isFadedRed);
  size_t kept = 0;
  for (const auto& [column, row] : older) kept += near(faded, column, row);
  EXPECT_GE(kept, older.size() * 9 / 10) << "the older scan, lighter";
  for (const auto& [column, row] : older) {
    EXPECT_FALSE(isFullRed(picture.pixel(column, row))) << "an older point as red as the newest";
  }
  // Rays to the newest scan alone: about as many ray pixels as for one scan.
  EXPECT_LE(pixelsWhere(picture, isBlue).size(), single_rays * 3 / 2 + 100);
}

TEST_F(LiveView, WithoutPersistenceOnlyTheNewestScanShows) {
  rimo_sim::PtySensor& sim = watch();
  choosePersistence(1000);
  heldPicture(15);
  live().pause_action_->trigger();
  press(Qt::Key_BracketLeft);
  choosePersistence(0);
  EXPECT_FALSE(live().shorter_persistence_action_->isEnabled());
  const QImage picture = heldPicture(2);
  const std::deque<ScanFrame>& history = live().view_->history();
  ASSERT_EQ(history.size(), 1u);
  const int newest = sentWith(sim, history.back().timestamp);
  const Pixels older = onlyOlder(sim, picture, newest - 8, newest, newest);
  ASSERT_GE(older.size(), 5u);
  for (const auto& [column, row] : older) {
    EXPECT_FALSE(isRed(picture.pixel(column, row)) || isFadedRed(picture.pixel(column, row)))
        << "a scan that should have gone";
  }
}

TEST_F(LiveView, PointsOnlyDrawsNoRaysAndKeepsEveryPoint) {
  rimo_sim::PtySensor& sim = watch();
  const QImage with_rays = heldPicture(1);
  ASSERT_GT(pixelsWhere(with_rays, isBlue).size(), 1000u);
  live().pause_action_->trigger();
  press(Qt::Key_P);
  ASSERT_TRUE(live().points_only_action_->isChecked());
  choosePersistence(500);
  const QImage picture = heldPicture(8);
  EXPECT_TRUE(pixelsWhere(picture, isBlue).empty()) << "no ray";
  const int newest = sentWith(sim, live().view_->history().back().timestamp);
  const Pixels expected = scenePixels(sim, newest, picture.width(), picture.height(), kZoom);
  const Pixels red = pixelsWhere(picture, isRed);
  size_t found = 0;
  for (const auto& [column, row] : expected) found += near(red, column, row);
  EXPECT_GE(found, expected.size() * 98 / 100);
  EXPECT_FALSE(pixelsWhere(picture, isFadedRed).empty()) << "the older scans, lighter";

  live().pause_action_->trigger();
  press(Qt::Key_P);
  EXPECT_FALSE(pixelsWhere(heldPicture(1), isBlue).empty()) << "rays again";
}

}  // namespace
}  // namespace live_test
