// rimo-record against the simulated sensor on a pseudo-terminal: the log plays back, through
// the player's log feeder and through rimo-log export, exactly the scans the sensor sent
// with their time stamps; a stop signal, a limit and a vanished sensor each end it on a
// complete response with the laser off; outputs and options as the other tools have them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "encoder/rimo_encoder.h"
#include "recording_test_support.h"

namespace {

using namespace recording_test;
namespace fs = std::filesystem;

std::string read(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

bool heard(const rimo_sim::PtySensor& sim, const std::string& command) {
  const auto commands = sim.commands();
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// One scan of an export: its time stamp and the readings by step.
struct ExportedScan {
  long timestamp = -1;
  std::map<long, long> readings;
};

// rimo-log export of the log, as CSV read back; empty when the export failed.
std::vector<ExportedScan> exported(const ScratchFolder& folder, const std::string& log) {
  const std::string csv = folder.file("export.csv");
  ChildProgram exporter(RIMO_LOG_TOOL, {"export", log, "-o", csv, "--force"},
                        folder.file("export-messages"));
  EXPECT_EQ(exporter.wait(60), 0) << exporter.messages();
  std::vector<ExportedScan> scans;
  std::istringstream lines(read(csv));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "scan,timestamp_ms,step,angle_rad,distance_mm");
  while (std::getline(lines, line)) {
    long scan = 0, timestamp = 0, step = 0, distance = 0;
    double angle = 0;
    if (std::sscanf(line.c_str(), "%ld,%ld,%ld,%lf,%ld", &scan, &timestamp, &step, &angle,
                    &distance) != 5) {
      ADD_FAILURE() << "not a CSV row: " << line;
      break;
    }
    if (scan >= static_cast<long>(scans.size())) scans.resize(static_cast<size_t>(scan) + 1);
    scans[static_cast<size_t>(scan)].timestamp = timestamp;
    scans[static_cast<size_t>(scan)].readings[step] = distance;
  }
  return scans;
}

// The readings the scan view keeps of scene scan n: strictly between the distance limits.
std::map<long, long> keptReadings(const rimo_sim::PtySensor& sim, int n) {
  const lumo::SensorParameter parameter = sim.parameter();
  const std::vector<long> scan = sim.sceneScan(n);
  std::map<long, long> kept;
  for (long step = parameter.areaMin; step <= parameter.areaMax; ++step) {
    const long distance = scan[static_cast<size_t>(step)];
    if (distance > parameter.distanceMin && distance < parameter.distanceMax) {
      kept[step] = distance;
    }
  }
  return kept;
}

// rimo-log check: every block of the log intact.
int checked(const ScratchFolder& folder, const std::string& log, std::string* messages) {
  ChildProgram check(RIMO_LOG_TOOL, {"check", log}, folder.file("check-messages"));
  const int status = check.wait(60);
  *messages = check.messages();
  return status;
}

// The file a recording is written to until it ends, beside out.log; empty when none is there.
std::string partialLog(const ScratchFolder& folder) {
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    if (entry.path().filename().string().find(".partial-") != std::string::npos) {
      return entry.path().string();
    }
  }
  return std::string();
}

int commandsLike(const rimo_sim::PtySensor& sim, const std::string& beginning) {
  const auto commands = sim.commands();
  return static_cast<int>(std::count_if(
      commands.begin(), commands.end(),
      [&](const std::string& c) { return c.compare(0, beginning.size(), beginning) == 0; }));
}

// The scans played, in order, are the sensor's own at these numbers.
void expectScansNumbered(const std::vector<PlayedScan>& scans, const rimo_sim::PtySensor& sim,
                         const std::vector<int>& numbers) {
  ASSERT_EQ(scans.size(), numbers.size());
  for (size_t k = 0; k < scans.size(); ++k) {
    EXPECT_EQ(scans[k].data, sim.sceneScan(numbers[k])) << "scan " << k;
    EXPECT_EQ(scans[k].timestamp, sim.scanTimestamp(numbers[k])) << "scan " << k;
  }
}

// The scans played are the sensor's own, in the order it sent them, some perhaps missing
// (those it sent while the recording looked for it).
void expectScansInTurn(const std::vector<PlayedScan>& scans, const rimo_sim::PtySensor& sim) {
  int n = 0;
  for (size_t k = 0; k < scans.size(); ++k) {
    while (n < sim.scansSent() && sim.scanTimestamp(n) != scans[k].timestamp) ++n;
    ASSERT_LT(n, sim.scansSent()) << "scan " << k << " was not sent after the one before";
    EXPECT_EQ(scans[k].data, sim.sceneScan(n)) << "scan " << k;
    ++n;
  }
}

// The log ends on the empty line that closes a scan response.
void expectEndsOnAScan(const std::string& log) {
  const std::string text = read(log);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
  const size_t begin = text.rfind("\n\n", text.size() - 3);
  ASSERT_NE(begin, std::string::npos);
  const char kind = text[begin + 2];
  EXPECT_TRUE(kind == 'M' || kind == 'G') << "last block: " << text.substr(begin + 2, 20);
}

struct ModeCase {
  const char* name;
  std::vector<std::string> options;
  const char* request;  // what the sensor is asked for the scans
};

void PrintTo(const ModeCase& row, std::ostream* out) { *out << row.name; }

const ModeCase kModes[] = {
    {"Continuous", {"--mode", "continuous"}, "MD0044072501000"},
    {"SingleShots", {"--mode", "single", "--interval", "20"}, "GD0044072501"},
};

class RecordModes : public RecordingTest, public testing::WithParamInterface<ModeCase> {
 protected:
  std::vector<std::string> with(std::vector<std::string> options) const {
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    return options;
  }
};

TEST_P(RecordModes, PlaysBackTheScansTheSensorSent) {
  startSensor();
  ASSERT_EQ(record(with({"-o", log_, "--scans", "12"})), 0) << messages();
  EXPECT_TRUE(heard(*sim_, GetParam().request));
  EXPECT_FALSE(sim_->laserOn()) << "the laser is off at the end";
  EXPECT_FALSE(sim_->streaming());

  const std::string text = read(log_);
  EXPECT_EQ(text.rfind("PP\n00P\n", 0), 0u) << "the sensor's parameters come first";
  expectEndsOnAScan(log_);
  const std::vector<PlayedScan> played = playedScans(log_);
  ASSERT_EQ(played.size(), 12u);
  expectScansSent(played, *sim_);

  const std::vector<ExportedScan> rows = exported(folder_, log_);
  ASSERT_EQ(rows.size(), 12u);
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].timestamp, sim_->scanTimestamp(static_cast<int>(k))) << "scan " << k;
    EXPECT_EQ(rows[k].readings, keptReadings(*sim_, static_cast<int>(k))) << "scan " << k;
  }
  std::string check;
  EXPECT_EQ(checked(folder_, log_, &check), 0) << check;
}

TEST_P(RecordModes, AStopSignalEndsTheRecordingCleanly) {
  startSensor();
  ChildProgram& recording = startRecording(with({"-o", log_}));
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= 5 && sim_->unreadBytes() == 0; }))
      << recording.messages();
  // Perhaps one more on its way, which comes after the signal.
  const int received = sim_->scansSent() - 1;
  recording.signal(SIGINT);
  ASSERT_EQ(recording.wait(30), 0) << recording.messages();
  EXPECT_FALSE(sim_->laserOn());
  EXPECT_FALSE(sim_->streaming());
  const std::vector<PlayedScan> played = playedScans(log_);
  EXPECT_GE(static_cast<int>(played.size()), received);
  expectScansSent(played, *sim_);
  expectEndsOnAScan(log_);
  EXPECT_TRUE(fs::is_regular_file(log_));
}

// Ctrl-C pressed again while the sensor is being stopped (slowly: a sensor that has fallen
// silent answers no laser-off, which takes a second at least to give up on): the program
// still ends cleanly and keeps the log.
TEST_P(RecordModes, ASecondStopSignalKeepsTheLog) {
  startSensor();
  ChildProgram& recording = startRecording(with({"-o", log_}));
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= 5 && sim_->unreadBytes() == 0; }))
      << recording.messages();
  const int received = sim_->scansSent() - 1;
  sim_->setSilent(true);
  recording.signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  recording.signal(SIGINT);
  const int status = recording.wait(30);
  EXPECT_EQ(status, 0) << recording.messages();
  EXPECT_NE(recording.messages().find("the log is kept"), std::string::npos)
      << recording.messages();
  EXPECT_GE(static_cast<int>(playedScans(log_).size()), received);
}

TEST_P(RecordModes, AVanishedSensorEndsItWithTheScansBefore) {
  startSensor();
  ChildProgram& recording = startRecording(with({"-o", log_}));
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= 8 && sim_->unreadBytes() == 0; }))
      << recording.messages();
  // Perhaps one more on its way, which goes with the line.
  const int received = sim_->scansSent() - 1;
  pullCable();
  EXPECT_EQ(recording.wait(60), 1) << recording.messages();
  EXPECT_NE(recording.messages().find("stopped answering"), std::string::npos)
      << recording.messages();
  const std::vector<PlayedScan> played = playedScans(log_);
  EXPECT_GE(static_cast<int>(played.size()), received) << "every scan received is kept";
  expectScansSent(played, *sim_);
  expectEndsOnAScan(log_);
  std::string check;
  EXPECT_EQ(checked(folder_, log_, &check), 0) << check;
}

// A line that hangs up is no noise, however recently its last bytes came: here the start of
// a response half a second after the last whole one, cut off by the cable pulled (as a scan
// on its way is); its bytes came well within the silence the recorder waits for.
TEST_P(RecordModes, ACablePulledInTheMiddleOfAResponseIsNoNoise) {
  startSensor();
  ChildProgram& recording = startRecording(with({"-o", log_}));
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= 5 && sim_->unreadBytes() == 0; }))
      << recording.messages();
  sim_->setSilent(true);
  // Not a wait for something to happen: the time between the last whole response and the
  // cut one, which only makes the cut one's bytes later than a scan's own would be.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  sim_->inject("MD0044072501000\n99b\n");
  ASSERT_TRUE(eventually([&] { return sim_->unreadBytes() == 0; })) << recording.messages();
  pullCable();
  EXPECT_EQ(recording.wait(60), 1) << recording.messages();
  EXPECT_NE(recording.messages().find("stopped answering"), std::string::npos)
      << recording.messages();
  EXPECT_EQ(recording.messages().find("noise"), std::string::npos) << recording.messages();
}

// A full disk (here a file size limit, which needs no privileges) ends the recording at
// once; what reached the disk is kept under the log's name, cut back to its last complete
// response, and plays.
TEST_P(RecordModes, AFullDiskKeepsTheLogUpToItsLastCompleteResponse) {
  startSensor();
  // Some 40 KiB (the shell counts blocks of 512 bytes): a score of scans.
  recording_ = std::make_unique<ChildProgram>(
      "/bin/sh",
      with({"-c", "trap '' XFSZ; ulimit -f 80; exec \"$0\" \"$@\"", RIMO_RECORD_TOOL, device(),
            "-o", log_, "--scans", "500"}),
      folder_.file("messages"));
  ASSERT_EQ(recording_->wait(60), 1) << messages();
  EXPECT_NE(messages().find(log_ + ": cannot be written: File too large; " + log_ + " keeps the "),
            std::string::npos)
      << messages();
  const std::vector<PlayedScan> played = playedScans(log_);
  EXPECT_GE(played.size(), 5u);
  EXPECT_LT(played.size(), 500u);
  expectScansSent(played, *sim_);
  expectEndsOnAScan(log_);
  EXPECT_NE(messages().find("keeps the " + std::to_string(played.size()) + " scans"),
            std::string::npos)
      << messages();
  std::string check;
  EXPECT_EQ(checked(folder_, log_, &check), 0) << check;
  EXPECT_EQ(partialLog(folder_), "") << "nothing else stays behind";
  EXPECT_FALSE(sim_->laserOn());
}

// Killed, the recording leaves the file it was writing, which holds complete responses
// only and plays as it is.
TEST_P(RecordModes, AKilledRecordingLeavesAFileThatPlays) {
  startSensor();
  // At the sensor's own pace: a few KiB a second, far less than any buffer.
  ChildProgram& recording = startRecording({"-o", log_, "--mode", GetParam().options[1]});
  ASSERT_TRUE(eventually([&] {
    const std::string partial = partialLog(folder_);
    return !partial.empty() && playedScans(partial).size() >= 5;
  })) << "no scan on the disk: "
      << recording.messages();
  recording.signal(SIGKILL);
  EXPECT_EQ(recording.wait(30), ChildProgram::kSignalled);
  const std::string partial = partialLog(folder_);
  ASSERT_NE(partial, "");
  EXPECT_FALSE(fs::exists(log_));
  const std::vector<PlayedScan> played = playedScans(partial);
  EXPECT_GE(played.size(), 5u);
  expectScansSent(played, *sim_);
  const std::string text = read(partial);
  EXPECT_EQ(text.rfind("PP\n00P\n", 0), 0u) << "the parameters first";
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "a whole block last";
  std::string check;
  EXPECT_EQ(checked(folder_, partial, &check), 0) << check;
}

rimo_sim::LineFaults faultsOf(int stray_every, int damage_every, const char* line_end = "\n") {
  rimo_sim::LineFaults faults;
  faults.stray_every = stray_every;
  faults.damage_every = damage_every;
  faults.line_end = line_end;
  return faults;
}

// A stray line before a scan costs only itself: every scan the sensor sent is in the log,
// the stream was asked for once, and the lines left out are counted.
TEST_P(RecordModes, StrayLinesCostOnlyThemselves) {
  startSensor();
  sim_->setFaults(faultsOf(2, 0));
  ASSERT_EQ(record(with({"-o", log_, "--scans", "20"})), 0) << messages();
  expectScansNumbered(playedScans(log_), *sim_,
                      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
  EXPECT_NE(messages().find("10 stray lines"), std::string::npos) << messages();
  if (GetParam().options[1] == "continuous") {
    EXPECT_EQ(commandsLike(*sim_, "MD"), 1);
  }
  std::string check;
  EXPECT_EQ(checked(folder_, log_, &check), 0) << check;
}

// A damaged response is kept as it came, costs only itself, and makes the recording fail
// as rimo-log check would.
TEST_P(RecordModes, DamagedResponsesAreKeptAndCountAsDamage) {
  startSensor();
  sim_->setFaults(faultsOf(0, 3));
  EXPECT_EQ(record(with({"-o", log_, "--scans", "12"})), 1) << messages();
  EXPECT_NE(messages().find("4 damaged responses kept as received; rimo-log check " + log_ +
                            " names them"),
            std::string::npos)
      << messages();
  // Every scan the sensor sent is in the log, each in turn; the damaged ones show what
  // came before their damage, as the player shows them.
  const std::vector<PlayedScan> played = playedScans(log_);
  ASSERT_EQ(played.size(), 12u);
  for (int k = 0; k < 12; ++k) {
    const bool damaged = k % 3 == 2;
    EXPECT_EQ(played[static_cast<size_t>(k)].data == sim_->sceneScan(k), !damaged) << "scan " << k;
  }
  if (GetParam().options[1] == "continuous") {
    EXPECT_EQ(commandsLike(*sim_, "MD"), 1) << "a damaged scan does not restart the stream";
  }
  std::string check;
  EXPECT_EQ(checked(folder_, log_, &check), 1) << check;
  EXPECT_EQ(std::count(check.begin(), check.end(), '\n'), 4) << check;
}

// A sensor that starts again at another rate (its power came back) is found again, and the
// recording goes on in the same log, with the parameters read again.
TEST_P(RecordModes, ASensorThatRestartsAtAnotherRateIsFoundAgain) {
  startSensor();
  ChildProgram& recording = startRecording(with({"-o", log_, "--scans", "20"}));
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= 5; })) << recording.messages();
  sim_->restart(19200);
  ASSERT_EQ(recording.wait(90), 0) << recording.messages();
  EXPECT_NE(recording.messages().find("found again at 115200 baud"), std::string::npos)
      << recording.messages();
  const std::vector<PlayedScan> played = playedScans(log_);
  ASSERT_EQ(played.size(), 20u);
  expectScansSent(played, *sim_);
  const std::string text = read(log_);
  EXPECT_NE(text.find("PP\n00P\n", 1), std::string::npos) << "the parameters again";
  std::string check;
  EXPECT_EQ(checked(folder_, log_, &check), 0) << check;
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordModes, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<ModeCase>& row) {
                           return row.param.name;
                         });

using Record = RecordingTest;

TEST_F(Record, ASensorCutOffInTheMiddleOfAScanLeavesNoPartOfIt) {
  rimo_sim::SensorConfig config;
  config.parameter = rimo_encoder::defaultParameter();
  config.parameter.scanRpm = 150;  // a scan every 400 ms: room to cut the line between two
  startSensor(config);
  ChildProgram& recording = startRecording({"-o", log_});
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= 3; })) << recording.messages();
  ASSERT_TRUE(allRead(*sim_));
  const int sent = sim_->scansSent();
  // The first half of a scan, read by the recording, then nothing: the line goes dead in
  // the middle of it.
  const std::vector<std::string> scan =
      rimo_encoder::scanResponse(rimo_encoder::rangeEcho("MD"), 0, std::vector<long>(682, 1500));
  sim_->inject(scan[0] + "\n" + scan[1] + "\n" + scan[2] + "\n" + scan[3].substr(0, 20));
  EXPECT_TRUE(allRead(*sim_));
  pullCable();
  ASSERT_EQ(sim_->scansSent(), sent) << "no whole scan came between: the test missed its moment";
  EXPECT_EQ(recording.wait(60), 1) << recording.messages();
  const std::vector<PlayedScan> played = playedScans(log_);
  EXPECT_EQ(static_cast<int>(played.size()), sent) << "every whole scan, and nothing more";
  expectScansSent(played, *sim_);
  expectEndsOnAScan(log_);
  std::string check;
  EXPECT_EQ(checked(folder_, log_, &check), 0) << check;
}

// The port is held by the recording: a second program is refused without disturbing it.
TEST_F(Record, ASecondProgramOnThePortIsRefused) {
  startSensor();
  ChildProgram& first = startRecording({"-o", log_});
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= 3; })) << first.messages();
  ChildProgram second(RIMO_RECORD_TOOL, {device(), "-o", folder_.file("second.log")},
                      folder_.file("second-messages"));
  EXPECT_EQ(second.wait(30), 1) << second.messages();
  EXPECT_EQ(second.messages(), "rimo-record: " + device() + ": device busy: rimo-record (process " +
                                   std::to_string(first.pid()) + ") has it open\n");
  const int sent = sim_->scansSent();
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= sent + 5; }));
  first.signal(SIGINT);
  ASSERT_EQ(first.wait(30), 0) << first.messages();
  const std::vector<PlayedScan> played = playedScans(log_);
  EXPECT_GE(static_cast<int>(played.size()), sent + 4);
  expectScansSent(played, *sim_);  // every scan, in turn: no gap
  EXPECT_EQ(commandsLike(*sim_, "MD"), 1) << "nobody else talked to the sensor";
  EXPECT_FALSE(fs::exists(folder_.file("second.log")));
}

// A udev name such as /dev/serial/by-id/usb-...-if00-port0 is longer than a device path may be:
// it is followed to the device, and the device is the same whichever name a program uses.
TEST_F(Record, ALongLinkedNameReachesTheDeviceItNames) {
  startSensor();
  const std::string by_id = folder_.file("usb-Velmar_Systems_Co._DAX-17KQ_0123456789-if00-port0");
  ASSERT_EQ(::symlink(device().c_str(), by_id.c_str()), 0) << by_id;
  ChildProgram& first = startRecording({"-o", log_});
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= 3; })) << first.messages();
  ChildProgram second(RIMO_RECORD_TOOL, {by_id, "-o", folder_.file("second.log")},
                      folder_.file("second-messages"));
  EXPECT_EQ(second.wait(30), 1) << second.messages();
  EXPECT_EQ(second.messages(), "rimo-record: " + by_id + ": device busy: rimo-record (process " +
                                   std::to_string(first.pid()) + ") has it open\n");
  first.signal(SIGINT);
  ASSERT_EQ(first.wait(30), 0) << first.messages();

  const std::string through_link = folder_.file("through-link.log");
  ChildProgram third(RIMO_RECORD_TOOL, {by_id, "-o", through_link, "--scans", "2"},
                     folder_.file("third-messages"));
  ASSERT_EQ(third.wait(60), 0) << third.messages();
  EXPECT_EQ(playedScans(through_link).size(), 2u);
}

TEST_F(Record, CrLfLineEndsAreReadAsTheLogReaderReadsThem) {
  startSensor();
  sim_->setFaults(faultsOf(0, 0, "\r\n"));
  ASSERT_EQ(record({"-o", log_, "--scans", "10"}), 0) << messages();
  EXPECT_EQ(read(log_).find('\r'), std::string::npos) << "the log's lines end with LF";
  expectScansNumbered(playedScans(log_), *sim_, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  std::string check;
  EXPECT_EQ(checked(folder_, log_, &check), 0) << check;
}

// A sensor that falls silent for a while is looked for again, and found once it answers.
TEST_F(Record, ASilentSpellIsSaidAndSurvived) {
  startSensor();
  ChildProgram& recording = startRecording({"-o", log_, "--scans", "15"});
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= 5; })) << recording.messages();
  sim_->setSilent(true);
  ASSERT_TRUE(eventually(
      [&] { return recording.messages().find("looking for the sensor") != std::string::npos; },
      30000));
  EXPECT_NE(
      recording.messages().find(device() + ": no response for 2 s, the line is silent; looking for "
                                           "the sensor again (1 of 3)"),
      std::string::npos)
      << recording.messages();
  sim_->setSilent(false);
  ASSERT_EQ(recording.wait(90), 0) << recording.messages();
  const std::vector<PlayedScan> played = playedScans(log_);
  ASSERT_EQ(played.size(), 15u);
  expectScansInTurn(played, *sim_);
}

// Noise on the line is no silence, and is said to be noise.
TEST_F(Record, NoiseWithoutResponsesIsToldFromSilence) {
  startSensor();
  ChildProgram& recording = startRecording({"-o", log_, "--scans", "15"});
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= 5; })) << recording.messages();
  sim_->setSilent(true);
  sim_->babble("#%&*+-", 5);
  ASSERT_TRUE(eventually(
      [&] { return recording.messages().find("looking for the sensor") != std::string::npos; },
      30000));
  EXPECT_NE(recording.messages().find("only noise on the line"), std::string::npos)
      << recording.messages();
  EXPECT_EQ(recording.messages().find("stopped answering"), std::string::npos);
  sim_->babble("", 0);
  sim_->setSilent(false);
  ASSERT_EQ(recording.wait(90), 0) << recording.messages();
  const std::vector<PlayedScan> played = playedScans(log_);
  ASSERT_EQ(played.size(), 15u);
  expectScansInTurn(played, *sim_);
}

struct SplitCase {
  const char* name;
  std::vector<std::string> options;
};

void PrintTo(const SplitCase& row, std::ostream* out) { *out << row.name; }

class Splits : public RecordingTest, public testing::WithParamInterface<SplitCase> {};

// Each part of a split recording is a complete log with its own parameters; together they
// hold every scan in turn.
TEST_P(Splits, EachPartIsACompleteLogAndTogetherTheyHoldEveryScan) {
  startSensor();
  std::vector<std::string> options{"-o", log_, "--scans", "12"};
  options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
  ASSERT_EQ(record(options), 0) << messages();
  std::vector<PlayedScan> all;
  int parts = 0;
  for (int n = 1; fs::exists(
           folder_.file("out-" + std::string(n < 10 ? "000" : "00") + std::to_string(n) + ".log"));
       ++n) {
    const std::string part =
        folder_.file("out-" + std::string(n < 10 ? "000" : "00") + std::to_string(n) + ".log");
    ++parts;
    EXPECT_EQ(read(part).rfind("PP\n00P\n", 0), 0u) << part << " begins with the parameters";
    expectEndsOnAScan(part);
    const std::vector<PlayedScan> played = playedScans(part);
    EXPECT_GE(played.size(), 1u) << part;
    all.insert(all.end(), played.begin(), played.end());
    std::string check;
    EXPECT_EQ(checked(folder_, part, &check), 0) << part << ": " << check;
  }
  EXPECT_GE(parts, 2);
  EXPECT_FALSE(fs::exists(log_));
  ASSERT_EQ(all.size(), 12u);
  expectScansSent(all, *sim_);
  EXPECT_NE(messages().find(folder_.file("out-0001.log") + " ... "), std::string::npos)
      << messages();
}

INSTANTIATE_TEST_SUITE_P(Rows, Splits,
                         testing::Values(SplitCase{"BySize", {"--split-size", "5k"}},
                                         SplitCase{"ByDuration", {"--split-duration", "0.35"}}),
                         [](const testing::TestParamInfo<SplitCase>& row) {
                           return row.param.name;
                         });

TEST_F(Record, AFolderRenamedWhileRecordingKeepsTheLogInIt) {
  startSensor();
  fs::create_directory(folder_.path() / "today");
  ChildProgram& recording = startRecording({"-o", folder_.file("today/out.log")});
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= 3; })) << recording.messages();
  fs::rename(folder_.path() / "today", folder_.path() / "monday");
  recording.signal(SIGINT);
  ASSERT_EQ(recording.wait(30), 0) << recording.messages();
  const std::string moved = fs::canonical(folder_.path()).string() + "/monday/out.log";
  EXPECT_GE(playedScans(moved).size(), 2u);
  EXPECT_NE(recording.messages().find(moved + ": "), std::string::npos) << recording.messages();
}

TEST_F(Record, SecondsShorterThanAScanAreRefused) {
  startSensor();
  EXPECT_EQ(record({"-o", log_, "--seconds", "0.05"}), 2) << messages();
  EXPECT_EQ(messages(), "rimo-record: 0.05 s is shorter than one scan of the sensor (100 ms)\n");
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_EQ(partialLog(folder_), "");
}

TEST_F(Record, EndsAfterItsSeconds) {
  startSensor();
  ASSERT_EQ(record({"-o", log_, "--seconds", "1"}), 0) << messages();
  const std::vector<PlayedScan> played = playedScans(log_);
  // Ten scans a second; generous bounds for a loaded machine.
  EXPECT_GE(played.size(), 3u);
  EXPECT_LE(played.size(), 20u);
  expectScansSent(played, *sim_);
  EXPECT_FALSE(sim_->laserOn());
}

TEST_F(Record, AnExistingLogIsReplacedOnlyWithForce) {
  startSensor();
  folder_.write("out.log", "an earlier log\n");
  EXPECT_EQ(record({"-o", log_, "--scans", "2"}), 2);
  EXPECT_NE(messages().find("already exists"), std::string::npos) << messages();
  EXPECT_EQ(read(log_), "an earlier log\n");
  EXPECT_TRUE(sim_->commands().empty()) << "refused before the sensor was touched";
  ASSERT_EQ(record({"-o", log_, "--scans", "2", "--force"}), 0) << messages();
  EXPECT_EQ(playedScans(log_).size(), 2u);
}

TEST_F(Record, NoSensorNoLog) {
  // A terminal nobody answers on: the simulated sensor at another rate than any tried.
  rimo_sim::SensorConfig config;
  config.baudrate = 57600;
  startSensor(config);
  EXPECT_EQ(record({"-o", log_, "--scans", "2"}), 1);
  EXPECT_NE(messages().find(device() + ": no sensor answers: the line stayed silent"),
            std::string::npos)
      << messages();
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1)
      << "only the messages: no file left beside the log";
}

struct WrongCase {
  const char* name;
  std::vector<std::string> arguments;  // after DEVICE; LOG stands for the log's path
  const char* says;
};

void PrintTo(const WrongCase& row, std::ostream* out) { *out << row.name; }

class WrongOptions : public RecordingTest, public testing::WithParamInterface<WrongCase> {};

TEST_P(WrongOptions, AreRefusedSayingWhatIsWanted) {
  std::vector<std::string> arguments = GetParam().arguments;
  std::replace(arguments.begin(), arguments.end(), std::string("LOG"), log_);
  EXPECT_EQ(record(arguments), 2) << messages();
  EXPECT_EQ(messages().rfind(std::string("rimo-record: ") + GetParam().says, 0), 0u) << messages();
  EXPECT_FALSE(fs::exists(log_));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WrongOptions,
    testing::Values(
        WrongCase{
            "ScansAndSeconds", {"-o", "LOG", "--scans", "2", "--seconds", "1"}, "--scans excludes"},
        WrongCase{"IntervalOfAStream", {"-o", "LOG", "--interval", "50"}, "--interval applies"},
        WrongCase{"UnknownRate", {"-o", "LOG", "--baudrate", "12345"}, "--baudrate: 12345 not in"},
        // Switched to it, a sensor is not found again.
        WrongCase{
            "RateNotSearched", {"-o", "LOG", "--baudrate", "57600"}, "--baudrate: 57600 not in"},
        WrongCase{
            "SecondsNotANumber", {"-o", "LOG", "--seconds", "nan"}, "--seconds: nan is no time"},
        WrongCase{"NoSeconds", {"-o", "LOG", "--seconds", "0"}, "--seconds: 0 is no time"},
        WrongCase{"SecondsInExponents",
                  {"-o", "LOG", "--seconds", "1e3"},
                  "--seconds: 1e3 is no time (seconds above 0, in decimals: 90 or 1.5)"},
        WrongCase{"ScansInExponents",
                  {"-o", "LOG", "--scans", "1e3"},
                  "--scans: 1e3 is no number of scans (a whole number from 1, in digits: 1000)"},
        WrongCase{
            "HalfAScan", {"-o", "LOG", "--scans", "1.5"}, "--scans: 1.5 is no number of scans"},
        WrongCase{"IntervalInFractions",
                  {"-o", "LOG", "--mode", "single", "--interval", "1.5"},
                  "--interval: 1.5 is no interval in milliseconds (a whole number from 0"},
        WrongCase{"SizeInFractions",
                  {"-o", "LOG", "--split-size", "1.5M"},
                  "--split-size: 1.5M is no size (a whole number of bytes, or of KiB, MiB or "
                  "GiB with k, M or G: 500M)"},
        WrongCase{"SizeOfNoUnit",
                  {"-o", "LOG", "--split-size", "5 parsecs"},
                  "--split-size: 5 parsecs is no size"},
        WrongCase{"DurationOfNothing",
                  {"-o", "LOG", "--split-duration", "0"},
                  "--split-duration: 0 is no time"},
        WrongCase{"UnknownMode", {"-o", "LOG", "--mode", "sometimes"}, "--mode: sometimes not in"},
        WrongCase{"NoOutput", {"--scans", "2"}, "--output is required"},
        WrongCase{"EmptyOutput", {"-o", ""}, "--output: \"\" is no file name"},
        WrongCase{"StandardOutput",
                  {"-o", "-"},
                  "--output: - is standard output: a recording is written to a file"}),
    [](const testing::TestParamInfo<WrongCase>& row) { return row.param.name; });

TEST_F(Record, RealSensorRecordsInBothModes) {
  const char* port = std::getenv("RIMO_SENSOR_PORT");
  if (port == nullptr || *port == '\0') GTEST_SKIP() << "RIMO_SENSOR_PORT names no sensor";
  const char* rate = std::getenv("RIMO_SENSOR_BAUDRATE");
  for (const char* mode : {"continuous", "single"}) {
    ChildProgram recording(RIMO_RECORD_TOOL,
                           {port, "-o", log_, "--force", "--scans", "5", "--mode", mode,
                            "--baudrate", rate != nullptr ? rate : "115200"},
                           folder_.file("messages"));
    ASSERT_EQ(recording.wait(60), 0) << recording.messages();
    const std::vector<PlayedScan> played = playedScans(log_);
    ASSERT_EQ(played.size(), 5u) << mode;
    for (size_t k = 1; k < played.size(); ++k) {
      EXPECT_NE(played[k].timestamp, played[k - 1].timestamp) << mode << " scan " << k;
    }
  }
}

}  // namespace
