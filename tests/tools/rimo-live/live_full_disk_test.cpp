// A recording that cannot be written (a full disk, here a file size limit, which needs no
// privileges) stopped at once, the log kept, the whole reason told in a dialog, the status
// bar and on standard error, and never "Recording to" again after it.

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "live_test_support.h"

namespace live_test {
namespace {

namespace fs = std::filesystem;

// Files this process writes grow to `bytes` at most; writes beyond fail with EFBIG, as on
// a full disk, instead of the signal that would end the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }
  bool set() const { return set_; }

 private:
  rlimit previous_{};
  void (*previous_signal_)(int) = SIG_DFL;
  bool set_ = false;
};

TEST_F(LiveTest, AFullDiskStopsTheRecordingAtOnceKeepsTheLogAndSaysWhy) {
  rimo_sim::PtySensor& sim = startSensor();
  openWindow(sim.devicePath());
  ASSERT_TRUE(until([&] { return drawing(); })) << message();
  constexpr rlim_t kRoom = 40 * 1024;  // some twenty scans
  const FileSizeLimit limit(kRoom);
  ASSERT_TRUE(limit.set());
  const QString log = record();

  ASSERT_TRUE(until([&] { return !live().record_action_->isChecked(); }, 30000)) << recordingText();
  // At once: within a tick of the write that failed, the status bar says so.
  const QString told = live().recording_label_->fullText();
  EXPECT_TRUE(told.startsWith("Recording stopped: ")) << told.toStdString();
  EXPECT_TRUE(told.contains("File too large")) << "the whole reason: " << told.toStdString();
  EXPECT_FALSE(told.contains("..")) << told.toStdString();
  ASSERT_FALSE(live().failure_box_.isNull()) << "a dialog";
  EXPECT_EQ(live().failure_box_->text(), told);
  EXPECT_TRUE(live().failure_box_->isVisible());
  EXPECT_EQ(reports_, QStringList{told}) << "once on standard error";
  EXPECT_TRUE(streaming()) << "the picture goes on";

  // The next status ticks leave it so.
  const long drawn = live().scans_drawn_;
  ASSERT_TRUE(until([&] { return live().scans_drawn_ >= drawn + 12; }));
  EXPECT_EQ(live().recording_label_->fullText(), told) << "never \"Recording to\" again";
  EXPECT_TRUE(live().recording_figures_label_->text().isEmpty());

  // What reached the disk is kept, complete responses only, and plays.
  ASSERT_TRUE(fs::exists(log.toStdString())) << told.toStdString();
  EXPECT_LE(fs::file_size(log.toStdString()), kRoom);
  const std::vector<recording_test::PlayedScan> played =
      recording_test::playedScans(log.toStdString());
  ASSERT_GE(played.size(), 5u);
  const int first = sentWith(sim, played[0].timestamp);
  ASSERT_GE(first, 0);
  for (size_t k = 0; k < played.size(); ++k) {
    EXPECT_EQ(played[k].data, sim.sceneScan(first + static_cast<int>(k))) << "scan " << k;
  }
  EXPECT_TRUE(told.contains(log)) << "names the log kept: " << told.toStdString();
}

}  // namespace
}  // namespace live_test
