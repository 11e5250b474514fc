// The playback engine through the window: loading, stepping, continuous play and its
// timer, block dispatch, and the shapes of log that end playback early.

#include <QTest>

#include <cstring>

#include "player_test_support.h"

namespace player_test {
namespace {

// Writes made-up logs to a temporary file, opens the window on them, presses its buttons and
// compares the time stamp on the screen with the engine's speed, timer and pending block. open()
// leaves the first scan shown and, if the log has more, the next one read ahead into
// pending_block_. A press then shows the pending scan and reads on, so what lies between two scans
// takes effect while the earlier one is still on the screen. Expected values depend on this
// one-scan lead, which also decides when the buttons go grey and how long the timer waits.
class PlaybackTest : public PlayerTest {
 protected:
  void open(const std::vector<Block>& blocks) { openWindow(writeLog("log.txt", blocks)); }
  void clickNext() { QTest::mouseClick(nextButton(), Qt::LeftButton); }
  void clickContinuous() { QTest::mouseClick(continuousButton(), Qt::LeftButton); }
};

TEST_F(PlaybackTest, LoadShowsTheFirstScanAndKeepsTheSecondPending) {
  open(singleShotLog({1000, 1100, 1200}));

  EXPECT_EQ(shownTimestamp(), 1000);
  EXPECT_EQ(shownFrames(), 1);
  // The second argument is what timestampOf() returns for a block without a usable time; 0 is no
  // stamp of this log, so a failed read cannot pass for 1100.
  EXPECT_EQ(LogFeeder::timestampOf(engine().pending_block_, 0), 1100);
  // Follows the scan on the screen, not the pending one: the timer's wait is the difference
  // between the two.
  EXPECT_EQ(engine().last_timestamp_, 1000);
  EXPECT_TRUE(playbackEnabled());
  EXPECT_EQ(engine().speed_, 0);
  EXPECT_FALSE(engine().timer_.isActive());
}

TEST_F(PlaybackTest, NextDataShowsEveryScanInTurnAndTheEndKeepsTheLast) {
  open(singleShotLog({1000, 1100, 1200, 1300}));

  for (int expected : {1100, 1200}) {
    clickNext();
    EXPECT_EQ(shownTimestamp(), expected);
    EXPECT_TRUE(playbackEnabled());
  }
  // Shows the pending 1300 and, in reading ahead, meets the end of the file. Playback therefore
  // ends with the last scan's own press, not with one press more.
  clickNext();
  EXPECT_EQ(shownTimestamp(), 1300);
  EXPECT_FALSE(playbackEnabled()) << "nothing is pending after the last scan";
  EXPECT_TRUE(engine().pending_block_.empty());
  // Four scans have been shown by now and one frame is held: a new scan replaces the one before
  // it.
  EXPECT_EQ(shownFrames(), 1);
}

TEST_F(PlaybackTest, ScansAreDecodedIntoPointsOfTheirDistance) {
  open(singleShotLog({1000, 1100}));

  // The points start at kFirstStep, so a step's index is the step minus kFirstStep.
  const auto& frame = engine().draw_widget_.history().back();
  EXPECT_EQ(frame.points.size(), static_cast<size_t>(kLastStep - kFirstStep + 1));
  // Step 384 faces straight ahead, which the view shows as up.
  const lumo::Point front = frame.points[384 - kFirstStep];
  EXPECT_EQ(front.x, 0);
  EXPECT_EQ(front.y, 1000);
}

// The wait is the spacing of the two stamps divided by the raised speed, cut to whole milliseconds
// and kept at 1 or more. Speed 2 before the press gives (1100 - 1000) / 3 = 33; speed 9 gives 5 /
// 10 = 0, which becomes 1. A stamp that falls from 16777000 to 200 gives a negative spacing and
// also becomes 1.
struct IntervalCase {
  const char* name;
  int speed_before;  // the speed before "Continuous Play" raises it by one
  long shown;        // time stamp of the scan the press shows
  long next;         // time stamp of the scan after it
  int interval;      // [ms]
};
// GoogleTest finds this by the argument's type and prints the row's name in its messages; without
// it the struct would show as raw bytes.
void PrintTo(const IntervalCase& row, std::ostream* out) { *out << row.name; }

class TimerInterval : public PlaybackTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(TimerInterval, FollowsTheRecordedSpacingAtTheSpeed) {
  const IntervalCase& row = GetParam();
  // The load takes the 500, so that the press shows row.shown and leaves row.next pending.
  open(singleShotLog({500, row.shown, row.next, row.next + 100}));
  // Set directly, because reaching a speed by presses would use up a scan for each step.
  engine().speed_ = row.speed_before;

  clickContinuous();

  EXPECT_EQ(engine().speed_, row.speed_before + 1);
  EXPECT_EQ(shownTimestamp(), row.shown);
  EXPECT_TRUE(engine().timer_.isActive());
  EXPECT_TRUE(engine().timer_.isSingleShot());
  EXPECT_EQ(engine().timer_.interval(), row.interval);
}

const IntervalCase kIntervals[] = {
    {"Speed1", 0, 1000, 1100, 100},
    {"Speed2", 1, 1000, 1100, 50},
    {"Speed3TruncatesTowardZero", 2, 1000, 1100, 33},
    {"EqualStampsRunAtOnce", 0, 1000, 1000, 1},
    {"WrappedStampRunsAtOnce", 0, 16777000, 200, 1},
    {"HighSpeedNeverBelowOne", 9, 1000, 1005, 1},
};
// The row names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, TimerInterval, ::testing::ValuesIn(kIntervals),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(PlaybackTest, NextDataStopsPlayAndLowersTheSpeedByOne) {
  // Ten seconds apart: no timer runs out while the test looks.
  open(singleShotLog({10000, 20000, 30000, 40000, 50000, 60000, 70000}));

  clickNext();
  EXPECT_EQ(engine().speed_, 0) << "Next Data at speed 0 keeps speed 0";

  clickContinuous();
  clickContinuous();
  EXPECT_EQ(engine().speed_, 2);
  EXPECT_TRUE(engine().timer_.isActive());

  clickNext();
  EXPECT_EQ(engine().speed_, 1);
  EXPECT_FALSE(engine().timer_.isActive());
  EXPECT_EQ(shownTimestamp(), 50000);

  // Shows 60000 and leaves 70000 pending; without that seventh scan the log would end here and the
  // timer would stay off.
  clickContinuous();
  EXPECT_EQ(engine().speed_, 2);
  EXPECT_TRUE(engine().timer_.isActive());
}

TEST_F(PlaybackTest, ContinuousPlayRunsToTheEndAndStops) {
  std::vector<long> stamps;
  for (long t = 1000; t < 1020; ++t) stamps.push_back(t);
  open(singleShotLog(stamps));

  // Shows 1001 and starts the timer; the stamps lie 1 ms apart, so the remaining scans follow at 1
  // ms waits.
  clickContinuous();
  // Runs the event loop while it waits, which the timer needs in order to fire.
  QTRY_VERIFY_WITH_TIMEOUT(!nextButton()->isEnabled(), 10000);

  EXPECT_FALSE(playbackEnabled());
  EXPECT_FALSE(engine().timer_.isActive()) << "the end of the log does not restart the timer";
  EXPECT_EQ(shownTimestamp(), 1019) << "the last scan stays on the screen";
}

TEST_F(PlaybackTest, ReloadDuringPlayStartsOver) {
  // The scans lie 100 seconds apart, so even at speed 2 the timer waits 50 seconds and cannot step
  // the log between the presses and the checks.
  open(singleShotLog({1000, 101000, 201000, 301000, 401000}));
  clickContinuous();
  clickContinuous();
  ASSERT_EQ(shownTimestamp(), 201000);
  ASSERT_TRUE(engine().timer_.isActive());

  QTest::mouseClick(reloadButton(), Qt::LeftButton);

  EXPECT_FALSE(engine().timer_.isActive());
  EXPECT_EQ(engine().speed_, 0);
  EXPECT_EQ(shownTimestamp(), 1000);
  EXPECT_EQ(shownFrames(), 1);
  EXPECT_TRUE(playbackEnabled());
}

TEST_F(PlaybackTest, F5ReloadsAfterTheEnd) {
  open(singleShotLog({1000, 1100}));
  clickNext();
  ASSERT_FALSE(playbackEnabled());

  // Qt delivers a shortcut to the active window, so the key would go unnoticed without this.
  makeActive();
  QTest::keyClick(window_.get(), Qt::Key_F5);

  EXPECT_EQ(shownTimestamp(), 1000);
  EXPECT_TRUE(playbackEnabled());
}

// The buttons stay enabled when the load leaves something to play: a lone scan is shown, but the
// read ahead meets the end and disables them. An empty block before the first scan or between the
// first two does not count as the end during a load.
struct LogShape {
  const char* name;
  std::string text;
  int shown;  // time stamp on the screen after the load, -1 for none
  bool enabled;
};
void PrintTo(const LogShape& row, std::ostream* out) { *out << row.name; }

class LoadOf : public PlaybackTest, public ::testing::WithParamInterface<LogShape> {};

TEST_P(LoadOf, ShowsWhatTheLogHas) {
  openWindow(writeFile("log.txt", GetParam().text));

  EXPECT_EQ(shownTimestamp(), GetParam().shown);
  EXPECT_EQ(playbackEnabled(), GetParam().enabled);
}

std::vector<LogShape> logShapes() {
  const std::string one_scan = logText(singleShotLog({1000}));
  // Without its trailing line ends the last block is closed by the end of the file alone, and must
  // still count as a whole scan.
  std::string unterminated = one_scan;
  while (unterminated.back() == '\n') unterminated.pop_back();
  return {
      {"OneScan", one_scan, 1000, false},
      {"OneScanRunningIntoTheEndOfTheFile", unterminated, 1000, false},
      {"NoScans",
       logText({rimo_encoder::simpleResponse("QT"), laserOnBlock(),
                rimo_encoder::simpleResponse("VV")}),
       -1, false},
      {"EmptyFile", "", -1, false},
      {"EmptyBlockAheadOfTheFirstScan", "\n\n" + logText(singleShotLog({1000, 1100})), 1000, true},
      {"EmptyBlockBetweenTheFirstTwoScans",
       logText(singleShotLog({1000})) + "\n" + logText({scanBlock(1100, 900)}), 1000, true},
  };
}
INSTANTIATE_TEST_SUITE_P(Logs, LoadOf, ::testing::ValuesIn(logShapes()),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(PlaybackTest, AnEmptyBlockEndsPlaybackUntilTheNextLoad) {
  // The extra line end after the blank line that closes the 1100 block makes an empty block. It is
  // met while reading ahead from 1100, after the load is over, so the scans 1200 and 1300 behind
  // it stay out of reach.
  const std::string text = logText(singleShotLog({1000, 1100})) + "\n" +
                           logText({scanBlock(1200, 900), scanBlock(1300, 900)});
  openWindow(writeFile("gap.txt", text));
  ASSERT_EQ(shownTimestamp(), 1000);

  clickNext();
  EXPECT_EQ(shownTimestamp(), 1100);
  EXPECT_FALSE(playbackEnabled()) << "the empty block reads like the end of the log";

  QTest::mouseClick(reloadButton(), Qt::LeftButton);
  EXPECT_EQ(shownTimestamp(), 1000);
  EXPECT_TRUE(playbackEnabled());
}

// A failed open leaves the buttons as they are; the first press finds nothing to read, disables
// them and leaves the timer stopped.
TEST_F(PlaybackTest, AFileThatCannotBeOpenedKeepsTheButtonsUntilTheFirstPress) {
  openWindow(folder_.filePath("missing.txt"));
  EXPECT_EQ(shownTimestamp(), -1);
  EXPECT_TRUE(playbackEnabled());

  clickContinuous();
  EXPECT_FALSE(playbackEnabled());
  EXPECT_FALSE(engine().timer_.isActive());
  EXPECT_EQ(shownTimestamp(), -1);
}

TEST_F(PlaybackTest, AFolderInPlaceOfALogEndsTheLoad) {
  // A folder opens as a stream whose first read fails before any end of file.
  openWindow(folder_.path());
  EXPECT_EQ(shownTimestamp(), -1);
  EXPECT_TRUE(engine().reader_->eof() || engine().reader_->failed());
}

TEST_F(PlaybackTest, AShortScanBlockIsPendingAndRecordedNoTime) {
  // Without a time-stamp line a block recorded no time (the feeder's StampLine table); a 0
  // in its place would make the next scan wait its whole recorded time.
  open({laserOnBlock(), scanBlock(1000, 900), {"GD0044072501", "99b"}, scanBlock(1100, 900)});
  // 777 comes back because it is the fallback passed in, which shows that no time was read from
  // the two-line block.
  EXPECT_EQ(LogFeeder::timestampOf(engine().pending_block_, 777), 777);
  EXPECT_TRUE(playbackEnabled());
}

// Block dispatch: what each kind of recorded block does to the connection and controller.

TEST_F(PlaybackTest, EveryLaserOnBlockAnswersTheLaserOnRequestWhateverItsStatus) {
  open({laserOnBlock(2), scanBlock(1000, 900), scanBlock(1100, 900)});
  EXPECT_EQ(shownTimestamp(), 1000);
}

TEST_F(PlaybackTest, OnlyTheFirstAcknowledgementAfterALoadAnswersTheLaserOnRequest) {
  const rimo_encoder::RangeEcho echo{"MD", kFirstStep, kLastStep, 1, 0, 0};
  const Block ack = rimo_encoder::acknowledge(echo);
  // A further answer pushed for the second or third acknowledgement would be read in place of a
  // scan, and 1100 or 1200 would fail to show.
  open({ack, ack, scanBlock(echo, 1000, 900), ack, scanBlock(echo, 1100, 900),
        scanBlock(echo, 1200, 900)});
  EXPECT_EQ(shownTimestamp(), 1000);
  EXPECT_TRUE(engine().bm_response_pushed_);

  clickNext();
  EXPECT_EQ(shownTimestamp(), 1100);
  clickNext();
  EXPECT_EQ(shownTimestamp(), 1200);

  QTest::mouseClick(reloadButton(), Qt::LeftButton);
  EXPECT_EQ(shownTimestamp(), 1000) << "a load starts the acknowledgements afresh";
}

TEST_F(PlaybackTest, ARecordedParameterBlockHoldsForTheScansAfterIt) {
  open({laserOnBlock(), scanBlock(1000, 3000), parameterBlock(20, 2000), scanBlock(1100, 3000),
        scanBlock(1200, 1500), scanBlock(1300, 1500)});
  EXPECT_EQ(shownTimestamp(), 1000) << "decoded with the canned limits, 20 to 5600 mm";
  // Already the recorded limit, though the scan on the screen was decoded under 5600 mm: the block
  // was passed on the way to the pending scan.
  EXPECT_EQ(engine().sensor_.maxDistance(), 2000);

  clickNext();
  EXPECT_EQ(shownTimestamp(), 1000) << "3000 mm lies beyond the recorded limit";
  clickNext();
  EXPECT_EQ(shownTimestamp(), 1200);

  QTest::mouseClick(reloadButton(), Qt::LeftButton);
  EXPECT_EQ(engine().sensor_.maxDistance(), 2000) << "read ahead past the block again";
  // The 3000 mm scan shows again, so the load must put the canned limits back before its first
  // capture; a leftover 2000 mm would hide it.
  EXPECT_EQ(shownTimestamp(), 1000);
}

// Damage that leaves a scan block without a usable time-stamp line.
struct StampDamage {
  const char* name;
  void (*apply)(Block& block);
};
void PrintTo(const StampDamage& row, std::ostream* out) { *out << row.name; }

// A time stamp is looked for in the third line, b[2]. The rows spoil that line, move another line
// into its place, or leave none.
const StampDamage kStampDamages[] = {
    {"CharacterBeyondTheCode", [](Block& b) { b[2] = "p" + b[2].substr(1); }},
    {"LineEndAfterTheEchoFlipped",
     [](Block& b) {
       // The flipped bit turns the line end into '*', which joins echo and status into one line
       // and moves the first data line up to b[2].
       b[0] += static_cast<char>('\n' ^ 0x20) + b[1];
       b.erase(b.begin() + 1);
     }},
    {"JunkLineAfterTheEcho", [](Block& b) { b.insert(b.begin() + 1, "#"); }},
    {"TwoLines", [](Block& b) { b.resize(2); }},
};

class DamagedStamp : public PlaybackTest, public ::testing::WithParamInterface<StampDamage> {};

TEST_P(DamagedStamp, DoesNotHoldUpContinuousPlay) {
  std::vector<Block> blocks = singleShotLog({1000, 1100, 1200, 1300, 1400});
  GetParam().apply(blocks[3]);  // the scan stamped 1200, after the laser-on block
  open(blocks);

  clickContinuous();  // shows 1100; the damaged scan is next
  // Speed 1 and no time to wait for, so the shortest wait is used.
  EXPECT_EQ(engine().timer_.interval(), 1);
  // The damaged scan goes by at once; the next keeps the recorded spacing.
  QTRY_VERIFY_WITH_TIMEOUT(LogFeeder::timestampOf(engine().pending_block_, 0) == 1300, 10000);
  // The damaged scan leaves the last known time alone, so the next wait is 1300 - 1100 = 200 and
  // the recording keeps its pace across the gap.
  EXPECT_EQ(engine().last_timestamp_, 1100);
  EXPECT_TRUE(engine().timer_.isActive());
  EXPECT_EQ(engine().timer_.interval(), 200);
}
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedStamp, ::testing::ValuesIn(kStampDamages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PlaybackTest, TheFirstRecordedTimeAfterScansWithoutOneRunsAtOnce) {
  // Until a scan with a time has been shown there is no recorded spacing to keep: the
  // load's 0 would make the first scan with a time wait its whole time stamp.
  std::vector<Block> blocks = singleShotLog({1000, 1100, 90000, 90100, 90200});
  // Cut to echo and status, the first two scans carry no time; blocks[0] is the laser-on block.
  blocks[1].resize(2);
  blocks[2].resize(2);
  open(blocks);

  clickContinuous();  // shows the second scan without a time; 90000 is next
  // Counted from 0 the wait would be 90 seconds, far past the 10 seconds allowed below.
  EXPECT_EQ(engine().timer_.interval(), 1);
  QTRY_VERIFY_WITH_TIMEOUT(LogFeeder::timestampOf(engine().pending_block_, 0) == 90100, 10000);
  EXPECT_EQ(engine().last_timestamp_, 90000);
  EXPECT_EQ(engine().timer_.interval(), 100);
}

// A log cut from the middle of a recording holds no laser-on block or acknowledgement; the
// controller still asks for the laser before its first capture.
class WithoutLaserOn : public PlaybackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WithoutLaserOn, EveryScanStillPlays) {
  // Compared as a std::string, since == between two const char* would compare addresses.
  const bool continuous = std::string(GetParam()) == "MD";
  const rimo_encoder::RangeEcho echo{GetParam(), kFirstStep, kLastStep, 1, 0, 0};
  open({scanBlock(echo, 1000, 1500), scanBlock(echo, 1100, 1500), scanBlock(echo, 1200, 1500)});
  EXPECT_EQ(shownTimestamp(), 1000) << (continuous ? "continuous" : "single shot");
  clickNext();
  EXPECT_EQ(shownTimestamp(), 1100);
  clickNext();
  EXPECT_EQ(shownTimestamp(), 1200);
}

INSTANTIATE_TEST_SUITE_P(Logs, WithoutLaserOn, ::testing::Values("GD", "MD"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                           return std::string(row.param);
                         });

TEST_F(PlaybackTest, ARunOfLaserOnBlocksLeavesOneAnswerWaiting) {
  std::vector<Block> blocks = singleShotLog({1000, 1100});
  blocks.insert(blocks.end(), 1000, laserOnBlock());
  blocks.push_back(scanBlock(1200, 1500));
  open(blocks);
  clickNext();  // reads ahead past the thousand laser-on blocks
  // One answer of 8 characters, each \r counting as one. If the answers piled up, a thousand
  // blocks would leave about 8000 characters, and the captures after them would read answers in
  // place of scans.
  EXPECT_EQ(engine().connection_.size(), static_cast<int>(std::strlen("BM\r00P\r\r")));
}

TEST_F(PlaybackTest, WithoutARecordedParameterBlockTheCannedSensorHolds) {
  open(singleShotLog({1000, 1100}));
  const lumo::SensorParameter parameter = engine().sensor_.parameter();
  EXPECT_EQ(parameter.model, "DAX-17KQ(Velmar Systems Co.,Ltd.)");
  EXPECT_EQ(parameter.distanceMin, 20);
  EXPECT_EQ(parameter.distanceMax, 5600);
  EXPECT_EQ(parameter.areaResolution, 1024);
  EXPECT_EQ(parameter.areaMin, 44);
  EXPECT_EQ(parameter.areaMax, 725);
  EXPECT_EQ(parameter.areaFront, 384);
  EXPECT_EQ(parameter.scanRpm, 600);
  // Derived from the speed of rotation: 60000 ms / 600 turns a minute = 100 ms a scan.
  EXPECT_EQ(engine().sensor_.scanMsec(), 100);
}

// Here the limits come before the first scan, so they already hold for it: 1500 mm passes under
// 2000 mm, while the 3000 mm of the second scan does not.
TEST_F(PlaybackTest, AParameterBlockAfterTheLaserOnBlockIsReadAsParameters) {
  // The laser-on answer pushed for the first capture waits while the parameters are read.
  open({laserOnBlock(), parameterBlock(20, 2000), scanBlock(1000, 1500), scanBlock(1100, 3000),
        scanBlock(1200, 1500)});
  EXPECT_EQ(engine().sensor_.maxDistance(), 2000);
  EXPECT_EQ(shownTimestamp(), 1000);
  clickNext();
  EXPECT_EQ(shownTimestamp(), 1000) << "3000 mm lies beyond the recorded limit";
  clickNext();
  EXPECT_EQ(shownTimestamp(), 1200);
}

TEST_F(PlaybackTest, BlocksOfOtherKindsNeverReachTheConnection) {
  // The one-character echoes test that a block shorter than a two-letter command is passed over
  // like an unknown one.
  open({laserOnBlock(),
        scanBlock(1000, 900),
        rimo_encoder::simpleResponse("QT"),
        {"VV", "00P", "VEND:Velmar;X"},
        {"TM1", "00P", "0000P"},
        {"g", "x"},
        {"?"},
        scanBlock(1100, 900),
        scanBlock(1200, 900)});

  // The first capture has used up the laser-on answer and its own scan, so leftover characters
  // here could come from the skipped blocks and would be read ahead of the 1100 scan.
  EXPECT_EQ(engine().connection_.size(), 0) << "read ahead past five skipped blocks";
  clickNext();
  EXPECT_EQ(shownTimestamp(), 1100);
}

}  // namespace
}  // namespace player_test
