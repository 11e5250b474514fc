// What the simulated sensor answers, without a line: the answers a connection will see, the
// continuous stream and its pacing, and the recorded sessions the player's logs come from.

#include "rimo-sim/sensor_model.h"

#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/log/rimo_log_reader.h>
#include <lumo/protocol/encoding.h>
#include <lumo/protocol/rimo_handler.h>
#include "encoder/rimo_encoder.h"
#include "rimo-sim/recorder.h"

namespace {

using rimo_sim::SensorConfig;
using rimo_sim::SensorModel;
using Lines = std::vector<std::string>;

// A function that returns a value cannot use ASSERT, so the block count is a plain check and an
// empty reply comes back as empty Lines instead of reading blocks[0] out of range.
Lines answer(SensorModel& model, const std::string& command, long now = 0) {
  const auto blocks = rimo_sim::responses(model.command(command, now));
  EXPECT_EQ(blocks.size(), 1u) << command;
  return blocks.empty() ? Lines{} : blocks[0];
}

std::string status(const std::string& code) { return rimo_encoder::withChecksum(code); }

// A response decoded by the library's own reader of range data.
struct Decoded {
  int result;
  std::vector<long> data;
  // The starting values -1 and -2 stay in place when the handler writes nothing there. Since an
  // endless capture reports 0 remaining, 0 could not serve as the mark for "not written".
  long timestamp = -1;
  int remaining = -2;
};

// The block comes without its line ends, so each line gets its LF back, and the lone LF after them
// is the empty line that closes a response. All bytes are queued before the handler reads. The
// handler holds a pointer to the connection, which is declared first and so outlives it.
Decoded decode(const Lines& lines) {
  lumo::CustomConnection connection;
  for (const auto& line : lines) connection.addReceiveData(line + "\n");
  connection.addReceiveData("\n");
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  Decoded decoded;
  decoded.result = handler.receiveCaptureData(decoded.data, &decoded.timestamp, &decoded.remaining);
  return decoded;
}

struct AnswerCase {
  const char* label;
  Lines before;  // commands sent first
  std::string command;
  Lines expected;
  // Last and with a default, so that a row for a current sensor can leave it out.
  SensorConfig config = SensorConfig();
};
void PrintTo(const AnswerCase& row, std::ostream* out) { *out << row.label; }

// Both kinds start in the old protocol. The flag decides whether RIMO2.0 is answered with 00P,
// after which QT works, or with E.
SensorConfig olderSensor(bool refuses) {
  SensorConfig config;
  config.old_protocol = true;
  config.refuses_rimo2 = refuses;
  return config;
}

class SensorAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(SensorAnswers, AnswerTheCommand) {
  SensorModel model(GetParam().config);
  // The replies to these are dropped, and the model is new for each row, so laser and time stamp
  // mode depend on this list alone.
  for (const auto& command : GetParam().before) model.command(command, 0);
  EXPECT_EQ(answer(model, GetParam().command), GetParam().expected);
}

// A scan request is two letters, first step, last step (four digits each) and a two-digit group:
// GD0044072501 asks for steps 44 to 725 one by one. 0043 and 0726 thus lie one step outside the
// area. A continuous request adds one digit for scans skipped and two for the count. Wrong length
// or a non-digit gives 01, while a well-formed request with values that do not fit gives 02:
// SS57600 is a digit short, SS009600 is complete but names a rate that is not offered.
INSTANTIATE_TEST_SUITE_P(
    Commands, SensorAnswers,
    testing::Values(
        AnswerCase{"LaserOff", {}, "QT", {"QT", "00P"}},
        AnswerCase{"LaserOn", {}, "BM", {"BM", "00P"}},
        AnswerCase{"LaserOnTwice", {"BM"}, "BM", {"BM", "00P"}},
        AnswerCase{"Unknown", {}, "XY12", {"XY12", status("0F")}},
        AnswerCase{"ScanWithLaserOff", {}, "GD0044072501", {"GD0044072501", status("03")}},
        AnswerCase{"ScanBeforeArea", {"BM"}, "GD0043072501", {"GD0043072501", status("02")}},
        AnswerCase{"ScanBeyondArea", {"BM"}, "GD0044072601", {"GD0044072601", status("02")}},
        AnswerCase{"ScanBackwards", {"BM"}, "GD0100005001", {"GD0100005001", status("02")}},
        AnswerCase{"ScanTooShort", {"BM"}, "GD004407250", {"GD004407250", status("01")}},
        AnswerCase{"ScanNotDigits", {"BM"}, "GD00440725x1", {"GD00440725x1", status("01")}},
        AnswerCase{"ContinuousTooLong", {}, "MD00440725010000", {"MD00440725010000", status("01")}},
        AnswerCase{"RateNotSwitchable", {}, "SS009600", {"SS009600", status("02")}},
        AnswerCase{"RateTooShort", {}, "SS57600", {"SS57600", status("01")}},
        AnswerCase{"RateSwitch", {}, "SS057600", {"SS057600", "00P"}},
        AnswerCase{"TimeOutsideTimestampMode", {}, "TM1", {"TM1", status("04")}},
        AnswerCase{"TimestampModeOn", {}, "TM0", {"TM0", "00P"}},
        AnswerCase{"OtherCommandInTimestampMode", {"TM0"}, "QT", {"QT", status("0E")}},
        AnswerCase{"LeaveTimestampMode", {"TM0"}, "TM2", {"TM2", "00P"}},
        AnswerCase{"AfterTimestampMode", {"TM0", "TM2"}, "QT", {"QT", "00P"}},
        AnswerCase{"OlderProtocol", {}, "QT", {"QT", "E"}, olderSensor(false)},
        AnswerCase{"SwitchToRimo2", {}, "RIMO2.0", {"RIMO2.0", "00P"}, olderSensor(false)},
        AnswerCase{"AfterSwitch", {"RIMO2.0"}, "QT", {"QT", "00P"}, olderSensor(false)},
        AnswerCase{"RefusedSwitch", {}, "RIMO2.0", {"RIMO2.0", "E"}, olderSensor(true)}),
    [](const testing::TestParamInfo<AnswerCase>& instance) { return instance.param.label; });

TEST(SensorModel, ReportsItsParametersAndVersion) {
  SensorConfig config;
  config.parameter = rimo_encoder::defaultParameter();
  config.parameter.model = "TEST-1";
  config.parameter.areaMax = 700;
  SensorModel model(config);
  EXPECT_EQ(answer(model, "PP"), rimo_encoder::parameterResponse(config.parameter));

  const Lines version = answer(model, "VV");
  ASSERT_EQ(version.size(), 7u);
  EXPECT_EQ(version[1], "00P");
  // Starts after the echo and the status. In the five lines left, the last character is the
  // checksum of the text before the semicolon. Without a semicolon rfind gives npos, and the
  // ASSERT stops the test before that is used as a length.
  for (size_t i = 2; i < version.size(); ++i) {
    const std::string& line = version[i];
    const size_t semicolon = line.rfind(';');
    ASSERT_EQ(semicolon, line.size() - 2) << line;
    EXPECT_TRUE(lumo::checkSum(line.c_str(), static_cast<int>(semicolon), line.back())) << line;
  }
}

TEST(SensorModel, EmptyParametersMeanThePlayersCannedSet) {
  // The braces matter: with parentheses this line would declare a function, not a model.
  SensorModel model{SensorConfig()};
  EXPECT_EQ(model.parameter().model, rimo_encoder::defaultParameter().model);
  EXPECT_EQ(model.parameter().areaMax, 725);
}

TEST(SensorModel, SwitchesItsRateAfterAnswering) {
  SensorModel model{SensorConfig()};
  EXPECT_EQ(model.baudrate(), 115200);
  answer(model, "SS019200");
  EXPECT_EQ(model.baudrate(), 19200);
  // 300 is not a rate it takes, so the one set before stays in force.
  answer(model, "SS000300");
  EXPECT_EQ(model.baudrate(), 19200);
}

TEST(SensorModel, TimeStampCountsFromItsOrigin) {
  SensorConfig config;
  config.time_origin = 5000;
  SensorModel model(config);
  answer(model, "TM0");
  const Lines time = answer(model, "TM1", 1234);
  ASSERT_EQ(time.size(), 3u);
  // 5000 from the origin plus 1234 from the clock is 6234, sent as four characters and a checksum.
  EXPECT_EQ(time[2], rimo_encoder::withChecksum(rimo_encoder::encode(6234, 4)));
  EXPECT_FALSE(model.laserOn());
}

TEST(SensorModel, SingleScanShowsTheScene) {
  SensorModel model{SensorConfig()};
  answer(model, "BM");
  const Decoded first = decode(answer(model, "GD0044072501", 700));
  EXPECT_EQ(first.result, lumo::GxReply);
  EXPECT_EQ(first.data, model.scene().scan(0));
  EXPECT_EQ(first.timestamp, 700);
  // Asked at time 0, earlier than the first: which scene scan goes out depends on how many were
  // sent, not on the clock.
  const Decoded second = decode(answer(model, "GD0044072501"));
  EXPECT_EQ(second.data, model.scene().scan(1));
  EXPECT_NE(second.data, first.data);  // the object moved
}

TEST(SensorModel, GroupsReportTheNearestReading) {
  SensorModel model{SensorConfig()};
  answer(model, "BM");
  const Lines lines = answer(model, "GD0100020003");
  const Decoded decoded = decode(lines);
  const std::vector<long> scene = model.scene().scan(0);
  // Steps 100 to 200 make 33 full groups and one of two steps. The decoder still spreads each
  // value over three entries, so the data runs to index 201, one past the last step asked for.
  ASSERT_EQ(decoded.data.size(), 100u + 3 * 34);  // 101 steps in 34 groups, the last of 2
  for (int step = 100; step < 202; ++step) {
    // Rounds down to the group's first step: 104 gives 103, so its value is the least of 103 to
    // 105. For 199 to 201 the search stops at 200, the last step measured.
    const int group_start = 100 + (step - 100) / 3 * 3;
    long nearest = scene[group_start];
    for (int k = group_start; k < group_start + 3 && k <= 200; ++k) {
      nearest = std::min(nearest, scene[k]);
    }
    ASSERT_EQ(decoded.data[step], nearest) << step;
  }
}

TEST(SensorModel, TwoCharacterValuesDropWhatTheyCannotCarry) {
  const std::vector<long> scan{0, 100, 4095, 4096, 9000};
  // Two characters carry at most 4095, so 4096 already becomes 0 rather than a clipped or wrapped
  // distance. Three characters keep it, and a group size of 0 counts as 1.
  EXPECT_EQ(rimo_sim::groupedValues(scan, 1, 4, 1, 2), (std::vector<long>{100, 4095, 0, 0}));
  EXPECT_EQ(rimo_sim::groupedValues(scan, 1, 4, 1, 3), (std::vector<long>{100, 4095, 4096, 9000}));
  EXPECT_EQ(rimo_sim::groupedValues(scan, 1, 4, 0, 3), (std::vector<long>{100, 4095, 4096, 9000}));
}

TEST(SensorModel, LimitedContinuousCaptureCountsDown) {
  SensorModel model{SensorConfig()};
  EXPECT_EQ(answer(model, "MD0044072501003", 1000), (Lines{"MD0044072501003", "00P"}));
  EXPECT_TRUE(model.laserOn());
  // One scan period of 100 ms after the command at 1000; a millisecond earlier nothing is sent.
  EXPECT_EQ(model.nextDue(), 1100);
  EXPECT_EQ(model.due(1099), "");

  for (int scan = 0; scan < 3; ++scan) {
    SCOPED_TRACE(scan);
    const long at = 1100 + 100 * scan;
    const auto blocks = rimo_sim::responses(model.due(at));
    ASSERT_EQ(blocks.size(), 1u);
    const Decoded decoded = decode(blocks[0]);
    EXPECT_EQ(decoded.result, lumo::MxReply);
    // The count includes the scan that carries it: 3, 2, 1, never 0.
    EXPECT_EQ(decoded.remaining, 3 - scan);
    EXPECT_EQ(decoded.timestamp, at);
    EXPECT_EQ(decoded.data, model.scene().scan(scan));
  }
  // The stream ends by itself after the third scan, without a QT, and -1 then means that nothing
  // is scheduled.
  EXPECT_FALSE(model.streaming());
  EXPECT_EQ(model.nextDue(), -1);
  EXPECT_EQ(model.due(5000), "");
}

TEST(SensorModel, EndlessCaptureRunsUntilLaserOff) {
  SensorModel model{SensorConfig()};
  answer(model, "MS0044072502100");  // skip one scan in two: every 200 ms
  const Decoded first = decode(rimo_sim::responses(model.due(100))[0]);
  EXPECT_EQ(first.result, lumo::MxReply);
  // An endless capture has no countdown, so every scan says 0, unlike the last scan of a limited
  // one, which says 1.
  EXPECT_EQ(first.remaining, 0);
  EXPECT_EQ(model.nextDue(), 300);
  // Sent between two scans, at 150, so the one planned for 300 must not appear.
  EXPECT_EQ(answer(model, "QT", 150), (Lines{"QT", "00P"}));
  EXPECT_FALSE(model.streaming());
  EXPECT_FALSE(model.laserOn());
  EXPECT_EQ(model.due(300), "");
}

TEST(SensorModel, LateScansAreNotCaughtUp) {
  SensorModel model{SensorConfig()};
  answer(model, "MD0044072501000");
  // Scans were due from 100 on, yet only one goes out. The next is counted from the time of this
  // one, 1000 + 100, not from the missed schedule.
  EXPECT_EQ(rimo_sim::responses(model.due(1000)).size(), 1u);
  EXPECT_EQ(model.due(1000), "");
  EXPECT_EQ(model.nextDue(), 1100);
}

TEST(SensorModel, TimeStampsWrapAt24Bits) {
  SensorConfig config;
  config.time_origin = 0xffffff - 150;
  SensorModel model(config);
  answer(model, "MD0044072501002");
  EXPECT_EQ(decode(rimo_sim::responses(model.due(100))[0]).timestamp, 0xffffff - 50);
  // The origin plus 200 is 0xffffff + 50. The count wraps at 0x1000000, one more than 0xffffff,
  // which leaves 49 and not 50.
  EXPECT_EQ(decode(rimo_sim::responses(model.due(200))[0]).timestamp, 49);
  // ... and it tells which time stamp each scan went out with.
  EXPECT_EQ(model.scanTimestamp(0), 0xffffff - 50);
  EXPECT_EQ(model.scanTimestamp(1), 49);
  EXPECT_EQ(model.scanTimestamp(2), -1) << "not sent";
  EXPECT_EQ(model.scanTimestamp(-1), -1);
}

TEST(SensorModel, CommandLinesMaySpanReadsAndEndWithCrOrLf) {
  SensorModel model{SensorConfig()};
  EXPECT_EQ(model.receive("Q", 0), "");
  // CR and LF together end one command; the LF does not produce a second, empty one. The B waits
  // for the rest of its line.
  EXPECT_EQ(model.receive("T\r\nB", 0), "QT\n00P\n\n");
  model.dropPartialLine();  // the B was noise
  EXPECT_EQ(model.receive("M\n", 0), "M\n" + status("0F") + "\n\n");
  EXPECT_EQ(model.commands(), (Lines{"QT", "M"}));
}

// The line's faults, each on the scans they name and on nothing else.
TEST(SensorModel, FaultsFallOnTheScansTheyName) {
  SensorModel model{SensorConfig()};
  rimo_sim::LineFaults faults;
  faults.stray_every = 2;
  faults.damage_every = 3;
  model.setFaults(faults);
  model.command("BM", 0);
  for (int n = 1; n <= 6; ++n) {
    const std::string text = model.command("GD0044072501", 0);
    const auto blocks = rimo_sim::responses(text);
    const bool stray = n % 2 == 0;
    ASSERT_EQ(blocks.size(), 1u) << "scan " << n;
    const Lines& scan = blocks[0];
    EXPECT_EQ(scan[0], stray ? "#noise" : "GD0044072501") << "scan " << n;
    const Lines response(scan.begin() + (stray ? 1 : 0), scan.end());
    EXPECT_EQ(decode(response).result, n % 3 == 0 ? lumo::ChecksumMismatch : lumo::GxReply)
        << "scan " << n;
  }
  faults = rimo_sim::LineFaults();
  faults.line_end = "\r\n";
  model.setFaults(faults);
  EXPECT_EQ(model.command("QT", 0), "QT\r\n00P\r\n\r\n");
}

TEST(SensorModel, ARestartForgetsEverythingButTheScansSent) {
  SensorModel model{SensorConfig()};
  model.command("MD0044072501000", 0);
  ASSERT_NE(model.due(1000), "");
  model.restart(19200);
  EXPECT_EQ(model.baudrate(), 19200);
  EXPECT_FALSE(model.streaming());
  EXPECT_FALSE(model.laserOn());
  EXPECT_EQ(model.scansSent(), 1);
  EXPECT_EQ(model.due(5000), "");
}

TEST(SensorModel, JunkCannotGrowItsMemory) {
  SensorModel model{SensorConfig()};
  // A megabyte without a line end is kept only as far as a command could reach.
  model.receive(std::string(1 << 20, 'X') + "\n", 0);
  ASSERT_EQ(model.commands().size(), 1u);
  EXPECT_EQ(model.commands()[0], std::string(1024, 'X'));
  for (int i = 0; i < 5000; ++i) model.receive("junk" + std::to_string(i) + "\n", 0);
  // The command history is trimmed as it grows. The two bounds leave the exact length open, but
  // the newest command must still be there.
  EXPECT_LE(model.commands().size(), 2000u);
  EXPECT_GE(model.commands().size(), 1000u);
  EXPECT_EQ(model.commands().back(), "junk4999");
  EXPECT_EQ(model.receive("QT\n", 0), "QT\n00P\n\n") << "it still answers";
}

// A recorded session, read back by the player's log reader.
std::vector<Lines> recordedBlocks(const rimo_sim::RecordOptions& options) {
  // The process id keeps test processes running at the same time from writing to the same file.
  const std::string path = std::string(RIMO_BINARY_DIR) + "/tools_sensor_model_test_" +
                           std::to_string(::getpid()) + ".log";
  {
    // The inner scope closes the file, so that everything is on disk before it is read back.
    std::ofstream out(path, std::ios::binary);
    rimo_sim::record(SensorConfig(), options, out);
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Every block's lines end with LF, and one empty line follows every block.
  EXPECT_EQ(text.str().find('\r'), std::string::npos);
  EXPECT_EQ(text.str().substr(text.str().size() - 2), "\n\n");
  EXPECT_EQ(text.str().find("\n\n\n"), std::string::npos);

  std::vector<Lines> blocks;
  {
    RimoLogReader reader(path);
    Lines block;
    while (reader.readBlock(block)) blocks.push_back(block);
  }
  std::remove(path.c_str());
  // Two separate readers, the player's and the simulator's own splitter, must find the same blocks
  // in the same text.
  EXPECT_EQ(blocks, rimo_sim::responses(text.str()));
  return blocks;
}

TEST(Recorder, SingleShotSession) {
  rimo_sim::RecordOptions options;
  options.scans = 3;
  options.time_origin = 4000;
  const std::vector<Lines> blocks = recordedBlocks(options);
  // QT, PP, BM, three scans and the closing QT.
  ASSERT_EQ(blocks.size(), 7u);
  EXPECT_EQ(blocks[0], (Lines{"QT", "00P"}));
  EXPECT_EQ(blocks[1], rimo_encoder::parameterResponse(rimo_encoder::defaultParameter()));
  EXPECT_EQ(blocks[2], (Lines{"BM", "00P"}));
  // A scene built from the same parameters yields the same scans, so the recording can be compared
  // without access to the recorder's model.
  const rimo_scene::Scene scene(rimo_encoder::defaultParameter());
  for (int scan = 0; scan < 3; ++scan) {
    SCOPED_TRACE(scan);
    const Lines& block = blocks[3 + scan];
    EXPECT_EQ(block[0], "GD0044072501");
    // After echo, status and time stamp come the data lines: 64 characters and a checksum each,
    // and only the last may be shorter.
    for (size_t i = 3; i < block.size(); ++i) {
      EXPECT_LE(block[i].size(), 65u);
      if (i + 1 < block.size()) {
        EXPECT_EQ(block[i].size(), 65u);
      }
    }
    const Decoded decoded = decode(block);
    EXPECT_EQ(decoded.data, scene.scan(scan));
    // The first single shot is taken at the origin itself; in a continuous session the first scan
    // comes one period later.
    EXPECT_EQ(decoded.timestamp, 4000 + 100 * scan);
  }
  EXPECT_EQ(blocks[6], (Lines{"QT", "00P"}));
}

TEST(Recorder, ContinuousSessionWithChangedLimits) {
  rimo_sim::RecordOptions options;
  options.continuous = true;
  options.scans = 4;
  options.pp_change_at = 2;
  const std::vector<Lines> blocks = recordedBlocks(options);
  // QT, PP, acknowledgement, two scans, PP, two scans, QT.
  ASSERT_EQ(blocks.size(), 9u);
  EXPECT_EQ(blocks[2], (Lines{"MD0044072501004", "00P"}));
  const lumo::SensorParameter changed = rimo_sim::changedLimits(rimo_encoder::defaultParameter());
  EXPECT_EQ(changed.distanceMin, 100);
  EXPECT_EQ(changed.distanceMax, 4000);
  EXPECT_EQ(blocks[5], rimo_encoder::parameterResponse(changed));
  // Block 5 is the second PP, so it is left out here. The countdown and the time stamps must run
  // on across it as if it were not there.
  const int scan_blocks[] = {3, 4, 6, 7};
  for (int scan = 0; scan < 4; ++scan) {
    SCOPED_TRACE(scan);
    const Decoded decoded = decode(blocks[scan_blocks[scan]]);
    EXPECT_EQ(decoded.result, lumo::MxReply);
    EXPECT_EQ(decoded.remaining, 4 - scan);
    EXPECT_EQ(decoded.timestamp, 100 * (scan + 1));
  }
  EXPECT_EQ(blocks[8], (Lines{"QT", "00P"}));
}

TEST(Recorder, LongContinuousSessionAsksForAnEndlessCapture) {
  rimo_sim::RecordOptions options;
  options.continuous = true;
  options.scans = 120;
  const std::vector<Lines> blocks = recordedBlocks(options);
  ASSERT_EQ(blocks.size(), 3u + 120 + 1);
  // The count field has two digits, so 120 does not fit. 00 asks for scans without end, and the
  // closing QT is what stops them.
  EXPECT_EQ(blocks[2][0], "MD0044072501000");
  EXPECT_EQ(blocks[3 + 119][0], "MD0044072501000");
  EXPECT_EQ(blocks.back(), (Lines{"QT", "00P"}));
}

}  // namespace
