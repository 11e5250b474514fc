/*
 * Builds sensor logs as text for the player's tests and runs the player's window on them. The
 * block makers call the shared encoder, logText joins their blocks into a log, and the fixture
 * writes that to a file in its own folder. The path reaches the window through the stored
 * settings, not through a call, so it has to be stored before the window is constructed. The
 * button and view queries and makeActive use the window that is open, so openWindow comes first.
 */
#include "player_test_support.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <cstdlib>
#include <sstream>

namespace player_test {

namespace {

// Made at static initialisation, before main() creates the application and so before any
// settings are read: the user's own settings are never touched, and test processes that
// run side by side each have their own.
struct SettingsHome {
  SettingsHome() {
    // folder is already made when this body runs, as members are initialised first. The 1 replaces
    // a value inherited from the environment.
    if (folder.isValid()) setenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit().constData(), 1);
  }
  QTemporaryDir folder;
};
SettingsHome settings_home;

QSettings playerSettings() { return QSettings("Velmar LTD.", "Rimo Player"); }

}  // namespace

Block scanBlock(const rimo_encoder::RangeEcho& echo, long timestamp, long distance) {
  // One reading per group of steps, both ends included: steps 44 to 725 give 681 / 1 + 1 = 682
  // readings ungrouped and 681 / 3 + 1 = 228 in groups of 3. A group of 0 counts as 1, which
  // avoids a division by zero.
  const std::vector<long> values((echo.last - echo.first) / std::max(echo.group, 1) + 1, distance);
  return rimo_encoder::scanResponse(echo, timestamp, values);
}

Block scanBlock(long timestamp, long distance) {
  return scanBlock(rimo_encoder::RangeEcho{}, timestamp, distance);
}

Block laserOnBlock(int status) { return rimo_encoder::simpleResponse("BM", status); }

Block parameterBlock(int distance_min, int distance_max) {
  lumo::SensorParameter parameter = rimo_encoder::defaultParameter();
  parameter.distanceMin = distance_min;
  parameter.distanceMax = distance_max;
  return rimo_encoder::parameterResponse(parameter);
}

std::string logText(const std::vector<Block>& blocks) {
  std::ostringstream out;
  rimo_encoder::LogWriter writer(out);
  for (const Block& block : blocks) writer.block(block);
  return out.str();
}

std::vector<Block> singleShotLog(const std::vector<long>& timestamps) {
  std::vector<Block> blocks{laserOnBlock()};
  int k = 0;
  // The 40th scan reads 1000 + 100 * 39 = 4900 mm, the 41st 1000 mm again.
  for (long timestamp : timestamps) blocks.push_back(scanBlock(timestamp, 1000 + 100 * (k++ % 40)));
  return blocks;
}

void clearSettings() {
  QSettings settings = playerSettings();
  settings.clear();
}

void storeSettingsPath(const QString& path) {
  QSettings settings = playerSettings();
  settings.setValue("file_path", path);
}

void PlayerTest::SetUp() {
  ASSERT_TRUE(folder_.isValid());
  ASSERT_TRUE(playerSettings().fileName().startsWith(settings_home.folder.path()))
      << "settings would go to the user's home: " << playerSettings().fileName().toStdString();
  clearSettings();
}

void PlayerTest::TearDown() {
  // Closing the window stores its settings, so it has to come before the clearing, which would
  // otherwise leave them behind.
  closeWindow();
  clearSettings();
}

QString PlayerTest::writeFile(const QString& name, const std::string& text) {
  const QString path = folder_.filePath(name);
  QFile file(path);
  // EXPECT, since an ASSERT cannot stand in a function that returns a value.
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.data(), static_cast<qint64>(text.size()));
  return path;
}

QString PlayerTest::writeLog(const QString& name, const std::vector<Block>& blocks) {
  return writeFile(name, logText(blocks));
}

RimoPlayerWindow& PlayerTest::openWindow(const QString& path) {
  // An earlier window stores its settings as it closes; closed after the next line, it could
  // overwrite the new path.
  closeWindow();
  storeSettingsPath(path);
  window_ = std::make_unique<RimoPlayerWindow>();
  window_->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  return *window_;
}

void PlayerTest::closeWindow() { window_.reset(); }

void PlayerTest::makeActive() {
  window_->activateWindow();
  QApplication::setActiveWindow(window_.get());
  ASSERT_EQ(QApplication::activeWindow(), window_.get());
}

QPushButton* PlayerTest::nextButton() { return window_->findChild<QPushButton*>("next_button_"); }

QPushButton* PlayerTest::continuousButton() {
  return window_->findChild<QPushButton*>("continuous_button_");
}

QPushButton* PlayerTest::reloadButton() {
  return window_->findChild<QPushButton*>("reload_button_");
}

bool PlayerTest::playbackEnabled() {
  EXPECT_EQ(nextButton()->isEnabled(), continuousButton()->isEnabled());
  return nextButton()->isEnabled();
}

int PlayerTest::shownTimestamp() {
  const auto& history = engine().draw_widget_.history();
  return history.empty() ? -1 : history.back().timestamp;
}

int PlayerTest::shownFrames() { return static_cast<int>(engine().draw_widget_.history().size()); }

QImage PlayerTest::grabView() {
  // Read back from the view's own frame buffer, which holds the picture just drawn for the
  // screen: other windows of the display may cover the screen's copy.
  return engine().draw_widget_.grabPainted();
}

}  // namespace player_test
