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

// Ctrl-C pressed again while the sensor is being stopped (slowly: noise on the line hides
// the end of the stream for a few seconds): the program still ends cleanly and keeps the log.
TEST_P(RecordModes, ASecondStopSignalKeepsTheLog) {
  startSensor();
  ChildProgram& recording = startRecording(with({"-o", log_}));
  ASSERT_TRUE(eventually([&] { return sim_->scansSent() >= 5 && sim_->unreadBytes() == 0; }))
      << recording.messages();
  const int received = sim_->scansSent() - 1;
  sim_->babble("#%&*+-", 2);
  recording.signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  recording.signal(SIGINT);
  const int status = recording.wait(30);
  sim_->babble("", 0);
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
  sim_->stop();  // the cable pulled
  EXPECT_EQ(recording.wait(30), 1) << recording.messages();
  EXPECT_NE(recording.messages().find("stopped answering"), std::string::npos)
      << recording.messages();
  const std::vector<PlayedScan> played = playedScans(log_);
  EXPECT_GE(static_cast<int>(played.size()), received) << "every scan received is kept";
  expectScansSent(played, *sim_);
  expectEndsOnAScan(log_);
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
  sim_->stop();
  ASSERT_EQ(sim_->scansSent(), sent) << "no whole scan came between: the test missed its moment";
  EXPECT_EQ(recording.wait(30), 1) << recording.messages();
  const std::vector<PlayedScan> played = playedScans(log_);
  EXPECT_EQ(static_cast<int>(played.size()), sent) << "every whole scan, and nothing more";
  expectScansSent(played, *sim_);
  expectEndsOnAScan(log_);
  std::string check;
  EXPECT_EQ(checked(folder_, log_, &check), 0) << check;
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
  EXPECT_NE(messages().find(sim_->devicePath() + ": no sensor"), std::string::npos) << messages();
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1)
      << "only the messages: no file left beside the log";
}

TEST_F(Record, RefusesOptionsThatDoNotGoTogether) {
  const std::vector<std::vector<std::string>> wrong = {
      {"-o", log_, "--scans", "2", "--seconds", "1"},
      {"-o", log_, "--interval", "50"},  // continuous is the default
      {"-o", log_, "--baudrate", "12345"},
      {"-o", log_, "--baudrate", "57600"},  // switched to it, a sensor is not found again
      {"-o", log_, "--seconds", "nan"},
      {"-o", log_, "--seconds", "0"},
      {"-o", log_, "--mode", "sometimes"},
      {"--scans", "2"},
  };
  for (const auto& arguments : wrong) {
    EXPECT_EQ(record(arguments), 2) << messages();
    EXPECT_NE(messages().find("rimo-record: "), std::string::npos) << messages();
  }
  EXPECT_FALSE(fs::exists(log_));
}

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
