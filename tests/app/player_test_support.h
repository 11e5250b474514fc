#pragma once

// What the player's tests share: logs written with the shared encoder, a window opened on
// a log with its settings in a temporary home, and views of what the window shows.

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "app/rimo_player_window.h"
#include "encoder/rimo_encoder.h"
#include "rimo_player_window_p.h"

namespace player_test {

using Block = std::vector<std::string>;

// Readings of the steps the player's default parameters measure (44 to 725).
constexpr int kFirstStep = 44;
constexpr int kLastStep = 725;

// A single-shot ("GD") scan in which every step reads distance [mm].
Block scanBlock(long timestamp, long distance);
// The same for any echo (e.g. a continuous "MD" scan).
Block scanBlock(const rimo_encoder::RangeEcho& echo, long timestamp, long distance);
// A recorded laser-on response with the given status.
Block laserOnBlock(int status = 0);
// A recorded "PP" response: the player's defaults with other distance limits.
Block parameterBlock(int distance_min, int distance_max);

// The text of a log: each block's lines with LF, then one empty line.
std::string logText(const std::vector<Block>& blocks);

// A single-shot log: a laser-on block, then one scan per time stamp, its distances 1000,
// 1100, ..., 4900 mm and round again, so that neighbouring scans look different.
std::vector<Block> singleShotLog(const std::vector<long>& timestamps);

// The settings home of this test process, a temporary folder made before any settings
// are read. Every test starts from empty settings.
void clearSettings();
void storeSettingsPath(const QString& path);

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes text to a file of the test's folder; returns its path.
  QString writeFile(const QString& name, const std::string& text);
  QString writeLog(const QString& name, const std::vector<Block>& blocks);

  // Starts the player with path as the last path of the settings, shown and exposed.
  RimoPlayerWindow& openWindow(const QString& path);
  void closeWindow();
  // Makes the window the one that gets key presses and shortcuts, whatever other test
  // processes on the same display do with the input focus meanwhile.
  void makeActive();

  // The window's playback engine (its private part).
  auto& engine() { return playbackEngine(*window_); }
  QPushButton* nextButton();
  QPushButton* continuousButton();
  QPushButton* reloadButton();
  bool playbackEnabled();  // both buttons enabled; fails the test when they differ
  // Time stamp of the newest scan the view holds, -1 when it holds none.
  int shownTimestamp();
  int shownFrames();
  // The view's picture as it went to the screen, freshly painted.
  QImage grabView();

  QTemporaryDir folder_;
  std::unique_ptr<RimoPlayerWindow> window_;
};

}  // namespace player_test
