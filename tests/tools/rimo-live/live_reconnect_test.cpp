// A sensor that stops sending scans: the window says once what happened (gone, silent, or
// talking noise), never waits for the line meanwhile, holds the recording for the sensor's
// return, and connects again by itself, without F5, to a sensor that comes back or
// restarted at another rate, the recording going on in the same log.

#include <algorithm>
#include <filesystem>
#include <functional>

#include "live_test_support.h"

namespace live_test {
namespace {

namespace fs = std::filesystem;

// The device path a test hands the window, pointing at whichever simulated sensor is "on
// the cable" now.
class Cable {
 public:
  Cable() : path_("/tmp/rimo-live-cable-" + std::to_string(::getpid())) {}
  ~Cable() { fs::remove(path_); }
  void plug(const rimo_sim::PtySensor& sim) {
    fs::remove(path_);
    fs::create_symlink(sim.devicePath(), path_);
  }
  void unplug() { fs::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Times the event loop all along: the longest pause between two ticks tells whether the
// window waited for the line anywhere.
class Ticker {
 public:
  Ticker() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = std::chrono::steady_clock::now();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    timer_.start(10);
  }
  long longestMsec() const {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(longest_).count());
  }

 private:
  QTimer timer_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longest_{};
};

// The window on a simulated sensor behind a cable that can be pulled and plugged again.
class Cabled : public LiveTest {
 protected:
  // A new sensor on the cable; the first one is watched until the window draws.
  rimo_sim::PtySensor& plugIn() {
    rimo_sim::PtySensor& sim = startSensor();
    cable_.plug(sim);
    if (!window_) {
      openWindow(cable_.path());
      EXPECT_TRUE(until([&] { return drawing(); })) << message();
    }
    return sim;
  }

  Cable cable_;
};

// No doubled punctuation where texts are put together; an ellipsis is no such thing.
bool readsWell(std::string text) {
  for (auto at = text.find("..."); at != std::string::npos; at = text.find("...")) {
    text.erase(at, 3);
  }
  for (const char* doubled : {"..", ".)", ". .", ":.", ".:", "::"}) {
    if (text.find(doubled) != std::string::npos) return false;
  }
  return true;
}

// How a sensor stops sending scans, and what the window must say about it. A sensor that
// comes up at 57600 is not found again (a connect looks at 19200, 38400 and 115200), so
// the attempts go on.
struct Ending {
  const char* name;
  std::function<void(rimo_sim::PtySensor&, Cable&)> fault;
  const char* told;     // after "The sensor on DEVICE "
  const char* attempt;  // what an attempt to connect again found
};

void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

const Ending kEndings[] = {
    {"PulledCable",
     [](rimo_sim::PtySensor& sim, Cable& cable) {
       cable.unplug();
       sim.stop();
     },
     "went away: device hung up.", "No such file or directory."},
    {"SilentLine", [](rimo_sim::PtySensor& sim, Cable&) { sim.restart(57600); },
     "stopped answering: nothing came for 2 s.", "nothing came back at any rate."},
    // Noise goes out at any rate: the window, still at the old one, hears only noise.
    {"BabblingLine",
     [](rimo_sim::PtySensor& sim, Cable&) {
       sim.babble("#noise\n", 20);
       sim.restart(57600);
     },
     "sends no scans: only noise came for 2 s", "only noise came back at every rate ("},
    // Lines with an empty line after each: complete responses, but none of them a scan.
    {"ChatteringLine",
     [](rimo_sim::PtySensor& sim, Cable&) {
       sim.babble("#noise\n\n", 20);
       sim.restart(57600);
     },
     "sends no scans: only noise came for 2 s", "only noise came back at every rate ("},
};

class StreamEnds : public Cabled, public testing::WithParamInterface<Ending> {};

TEST_P(StreamEnds, SaysOnceWhatHappenedHoldsTheRecordingAndTriesAgain) {
  rimo_sim::PtySensor& sim = plugIn();
  Cable& cable = cable_;
  const QString log = record();
  ASSERT_TRUE(until([&] { return live().live_.recorder().scansWritten() >= 2; }));

  const Ticker ticker;
  GetParam().fault(sim, cable);
  const std::string told = "The sensor on " + cable.path() + " " + GetParam().told;
  ASSERT_TRUE(until([&] { return message().find(told) != std::string::npos; })) << message();
  // What the window shows between two attempts: the reason, the recording, the attempt's
  // failure and the retry. An attempt takes up to ten seconds on a line that never answers.
  ASSERT_TRUE(until(
      [&] { return live().state_ == LiveWindow::pImpl::State::Waiting && live().attempts_ >= 1; },
      30000))
      << message();
  EXPECT_LT(ticker.longestMsec(), 1500) << "the window waited for the line";

  const std::string shown = message();
  const std::string held =
      ("The recording " + log + " goes on when the sensor is back").toStdString();
  EXPECT_EQ(shown.find(told), 0u) << shown;
  EXPECT_NE(shown.find(held), std::string::npos) << shown;
  EXPECT_NE(shown.find("Cannot connect to " + cable.path() + ": "), std::string::npos) << shown;
  EXPECT_NE(shown.find(GetParam().attempt), std::string::npos) << shown;
  EXPECT_NE(shown.find("Trying again"), std::string::npos) << shown;
  EXPECT_TRUE(live().connect_button_->isVisible()) << "F5 tries now";
  EXPECT_TRUE(readsWell(shown)) << shown;
  EXPECT_TRUE(live().view_->history().empty()) << "no frozen picture";
  EXPECT_TRUE(live().record_action_->isChecked()) << "the recording waits";
  ASSERT_EQ(reports_.size(), 1) << reports_.join("\n").toStdString();
  EXPECT_TRUE(reports_[0].startsWith(QString::fromStdString(told))) << reports_[0].toStdString();
  EXPECT_TRUE(reports_[0].contains(QString::fromStdString(held))) << reports_[0].toStdString();

  // Attempts that fail go on without another report.
  const int attempts = live().attempts_;
  ASSERT_TRUE(until([&] { return live().attempts_ > attempts; }, 30000)) << message();
  EXPECT_EQ(reports_.size(), 1);

  // Ended meanwhile, the recording is kept and the page says so.
  live().record_action_->trigger();
  EXPECT_NE(message().find(("Recorded to " + log).toStdString()), std::string::npos) << message();
  EXPECT_EQ(message().find(held), std::string::npos) << message();
  EXPECT_GE(recording_test::playedScans(log.toStdString()).size(), 2u);
  EXPECT_EQ(reports_.size(), 1) << "a recording kept is no failure";
}

INSTANTIATE_TEST_SUITE_P(Faults, StreamEnds, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<Ending>& row) { return row.param.name; });

TEST_F(Cabled, ASensorThatComesBackIsConnectedAgainByItself) {
  rimo_sim::PtySensor& first = plugIn();
  Cable& cable = cable_;
  cable.unplug();
  first.stop();
  ASSERT_TRUE(until([&] { return live().state_ == LiveWindow::pImpl::State::Waiting; }))
      << message();
  const std::string waiting = message();
  EXPECT_NE(waiting.find("Cannot connect to " + cable.path()), std::string::npos) << waiting;
  EXPECT_TRUE(readsWell(waiting)) << waiting;

  rimo_sim::PtySensor& second = plugIn();
  const long drawn = live().scans_drawn_;
  EXPECT_TRUE(until([&] { return drawing(drawn + 2); })) << message();
  EXPECT_FALSE(showsMessage());
  ASSERT_FALSE(live().view_->history().empty());
  EXPECT_GE(sentWith(second, live().view_->history().back().timestamp), 0);
  EXPECT_EQ(reports_.size(), 1) << "one failure, one message: "
                                << reports_.join("\n").toStdString();
}

TEST_F(Cabled, ASensorRestartedAtAnotherRateIsFoundThereAndSetBack) {
  rimo_sim::PtySensor& sim = plugIn();
  const QString log = record();
  ASSERT_TRUE(until([&] { return live().live_.recorder().scansWritten() >= 2; }));
  sim.restart(38400);
  const int restarted_at = sim.scansSent();
  ASSERT_TRUE(until([&] { return streaming() && sim.scansSent() >= restarted_at + 3; }, 30000))
      << message();
  EXPECT_TRUE(until([&] { return !showsMessage(); }));
  EXPECT_EQ(sim.baudrate(), 115200) << "switched back to the rate asked for";
  EXPECT_EQ(live().rate_label_->text(), "115200 baud");
  const std::vector<std::string> commands = sim.commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "SS115200"), commands.end());
  ASSERT_EQ(reports_.size(), 1) << reports_.join("\n").toStdString();
  EXPECT_TRUE(reports_[0].contains("stopped answering")) << reports_[0].toStdString();

  // One log across the restart: the scans from before it and after it, as they were sent,
  // each read intact (no answer to the stream's request in front of one).
  EXPECT_TRUE(live().record_action_->isChecked());
  EXPECT_EQ(live().log_path_, log);
  const long before = live().live_.recorder().scansWritten();
  ASSERT_TRUE(until([&] { return live().live_.recorder().scansWritten() >= before + 3; }));
  live().record_action_->trigger();
  const std::vector<recording_test::PlayedScan> played =
      recording_test::playedScans(log.toStdString());
  ASSERT_GE(played.size(), 5u);
  EXPECT_LT(sentWith(sim, played.front().timestamp), restarted_at);
  EXPECT_GE(sentWith(sim, played.back().timestamp), restarted_at);
  for (const recording_test::PlayedScan& scan : played) {
    const int n = sentWith(sim, scan.timestamp);
    ASSERT_GE(n, 0) << "a scan the sensor did not send, or one read as damaged: " << scan.timestamp;
    EXPECT_EQ(scan.data, sim.sceneScan(n)) << "scan " << n;
  }
}

}  // namespace
}  // namespace live_test
