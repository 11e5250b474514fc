// A recording in the status bar: its whole file name (shortened in the middle when the bar
// is narrow, never widening the window), its duration, scans and size while it runs.

#include <QFileInfo>
#include <QRegularExpression>
#include <filesystem>

#include "live_test_support.h"

namespace live_test {
namespace {

namespace fs = std::filesystem;

struct Figures {
  long seconds = -1;
  long scans = -1;
  QString size;
};

// "0:01, scans: 12, 24.6 KiB"
Figures figuresOf(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral(R"(^(\d+):(\d\d), scans: (\d+), (\d+(\.\d)? (bytes|KiB|MiB))$)"));
  const QRegularExpressionMatch match = pattern.match(text);
  Figures figures;
  if (!match.hasMatch()) return figures;
  figures.seconds = match.captured(1).toLong() * 60 + match.captured(2).toLong();
  figures.scans = match.captured(3).toLong();
  figures.size = match.captured(4);
  return figures;
}

TEST_F(LiveTest, TheStatusBarShowsTheWholeNameTheDurationTheScansAndTheSize) {
  // A folder name long enough that no status bar has room for it.
  record_folder_ = folder_.path() / std::string(150, 'f');
  fs::create_directories(record_folder_);
  rimo_sim::PtySensor& sim = startSensor();
  openWindow(sim.devicePath());
  const QString log = record();
  EXPECT_EQ(live().recording_label_->fullText(), "Recording to " + log);

  ASSERT_TRUE(until([&] {
    const Figures now = figuresOf(live().recording_figures_label_->text());
    return now.seconds >= 1 && now.scans >= 5;
  })) << live().recording_figures_label_->text().toStdString();
  const Figures figures = figuresOf(live().recording_figures_label_->text());
  EXPECT_LE(figures.scans, live().live_.recorder().scansWritten());
  EXPECT_GE(figures.scans, live().live_.recorder().scansWritten() - 10);
  EXPECT_TRUE(figures.size.endsWith("KiB")) << figures.size.toStdString();
  EXPECT_GT(figures.size.section(' ', 0, 0).toDouble(), 5.0) << "some 2 KiB a scan";

  // Shortened in the middle, the whole of it in the tool tip: the folder gives way to the
  // file name while there is room for it, and the window stays as wide as it is made.
  const QString name = QFileInfo(log).fileName();
  for (const int width : {1000, 700}) {
    window_->resize(width, 600);
    ASSERT_TRUE(until([&] {
      return window_->width() == width && live().recording_label_->elided();
    })) << "at "
        << width << ": " << window_->width();
    const QString shown = live().recording_label_->text();
    const QStringList parts = shown.split(QChar(0x2026));
    ASSERT_EQ(parts.size(), 2) << shown.toStdString();
    EXPECT_TRUE(!parts[0].isEmpty() && ("Recording to " + log).startsWith(parts[0]))
        << shown.toStdString();
    EXPECT_TRUE(!parts[1].isEmpty() && log.endsWith(parts[1])) << shown.toStdString();
    if (width == 1000) {
      EXPECT_TRUE(parts[1].endsWith("/" + name)) << shown.toStdString();
    }
    EXPECT_EQ(live().recording_label_->toolTip(), "Recording to " + log);
  }
  EXPECT_FALSE(live().recording_figures_label_->text().isEmpty()) << "the figures stay whole";

  live().record_action_->trigger();
  const long written = live().live_.recorder().scansWritten();
  EXPECT_EQ(live().recording_label_->fullText(),
            QStringLiteral("Recorded to %1, scans: %2").arg(log).arg(written));
  EXPECT_TRUE(live().recording_figures_label_->text().isEmpty());
  EXPECT_EQ(static_cast<long>(recording_test::playedScans(log.toStdString()).size()), written);
  EXPECT_TRUE(reports_.isEmpty()) << "nothing went wrong";
}

}  // namespace
}  // namespace live_test
