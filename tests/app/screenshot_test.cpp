// The screenshot the player's AppStream metainfo shows (app/screenshots/rimo-player.png), made
// by the player itself: its window at 800 x 600 with the 120th scan of the Intel Research Lab
// log. Every run writes the picture into the build tree (screenshots/rimo-player.png);
// RIMO_WRITE_SCREENSHOT=1 writes it over the committed one as well, which is then reviewed
// and committed on purpose, as the samples' .decoded files are. The committed one must have
// the size of the picture the window makes now, which the metainfo states.

#include <QDir>
#include <QPainter>
#include <QTest>
#include <cstdlib>

#include "player_test_support.h"

namespace player_test {
namespace {

const QString kCommitted = QStringLiteral(RIMO_SOURCE_DIR "/app/screenshots/rimo-player.png");
const QString kMade = QStringLiteral(RIMO_BINARY_DIR "/screenshots/rimo-player.png");
constexpr int kScans = 120;
constexpr double kZoom = 30.0;  // [mm per pixel]: the rooms around the robot in view

bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80; }

class Screenshot : public PlayerTest {};

TEST_F(Screenshot, OfTheWindowPlayingTheIntelLabLog) {
  // Opened from the samples' folder by its bare name, so that the path field shows no
  // folder of the machine the picture was made on.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QStringLiteral(RIMO_SOURCE_DIR "/samples")));
  openWindow(QStringLiteral("intel-lab.log"));
  ASSERT_TRUE(QDir::setCurrent(previous));
  window_->resize(800, 600);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->size() == QSize(800, 600); }, 10000));
  engine().draw_widget_.setZoomRatio(kZoom);
  for (int scan = 1; scan < kScans && nextButton()->isEnabled(); ++scan) {
    QTest::mouseClick(nextButton(), Qt::LeftButton);
  }
  ASSERT_TRUE(playbackEnabled()) << "the log has more than " << kScans << " scans";

  // The widgets as the toolkit draws them, and the view's picture where the view sits: a
  // grab of the window alone may miss what OpenGL drew.
  QImage shot = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage view = grabView();
  int red = 0;
  for (int row = 0; row < view.height(); ++row)
    for (int column = 0; column < view.width(); ++column) red += isRed(view.pixel(column, row));
  EXPECT_GT(red, 100) << "the scan's points in the picture";
  {
    QPainter painter(&shot);
    const QPoint at = engine().draw_widget_.mapTo(window_.get(), QPoint(0, 0));
    painter.drawImage(QRect(at, engine().draw_widget_.size()), view);
  }
  ASSERT_EQ(shot.size(), QSize(800, 600));

  ASSERT_TRUE(QDir().mkpath(QFileInfo(kMade).path()));
  ASSERT_TRUE(shot.save(kMade, "PNG")) << kMade.toStdString();
  if (std::getenv("RIMO_WRITE_SCREENSHOT") != nullptr) {
    ASSERT_TRUE(shot.save(kCommitted, "PNG")) << kCommitted.toStdString();
  }
  const QImage committed(kCommitted);
  ASSERT_FALSE(committed.isNull()) << kCommitted.toStdString() << " is missing: run this test "
                                   << "with RIMO_WRITE_SCREENSHOT=1 and commit it";
  EXPECT_EQ(committed.size(), shot.size())
      << "the committed screenshot is of another window: RIMO_WRITE_SCREENSHOT=1 writes it again";
}

}  // namespace
}  // namespace player_test
