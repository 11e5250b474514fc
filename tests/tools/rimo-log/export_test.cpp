// rimo-log export end to end: what comes out equals what the encoder put in, reading for
// reading, in every format; the sample logs export what they decode to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <lumo/sensor/dax_ctrl.h>
#include "scratch_folder.h"
#include "test_logs.h"
#include "tool_run.h"

namespace {

// 16777216, the count at which the time stamps handed to wrappedTimestamp start again from 0; in
// milliseconds that is a little over four and a half hours.
constexpr long kWrap = 1L << 24;

// The members stand in the order of the CSV columns. expectedRows() fills them by position, so
// reordering them would silently mix up the values.
struct Row {
  long scan = 0;
  long timestamp = 0;
  long step = 0;
  double angle = 0;
  long distance = 0;
};

// The first line goes to header unparsed. Columns after the fifth are ignored, which lets the same
// function read an export with --cartesian. A line that does not parse still adds a row, with
// zeros where reading stopped, so it shows up as a wrong row and not as a missing one.
std::vector<Row> parseCsv(const std::string& text, std::string& header) {
  std::vector<Row> rows;
  std::istringstream in(text);
  std::getline(in, header);
  for (std::string line; std::getline(in, line);) {
    Row row;
    char comma = 0;
    std::istringstream fields(line);
    fields >> row.scan >> comma >> row.timestamp >> comma >> row.step >> comma >> row.angle >>
        comma >> row.distance;
    rows.push_back(row);
  }
  return rows;
}

// The rows the export must hold: every reading strictly within the limits in force. A
// damaged scan holds what the controller decoded before the damage, as the player shows
// it: a leading part of its rows, perhaps none.
std::vector<Row> expectedRows(const ExpectedScan& scan, const lumo::SensorParameter& parameter) {
  // The index in by_step is the step number, so readings that are left out do not shift the steps
  // of those after them. The limits themselves are excluded: with 100 and 4000, 101 and 3999 stay
  // while 100 and 4000 go. For a damaged scan this returns the full rows, and expectExported()
  // accepts a leading part of them.
  std::vector<Row> rows;
  // The angle is taken from the controller's own conversion, not worked out again here, so the
  // export can be held to exactly the same number.
  lumo::DaxCtrl sensor;
  sensor.setParameter(parameter);
  for (std::size_t step = 0; step < scan.by_step.size(); ++step) {
    const long distance = scan.by_step[step];
    if (distance <= scan.min || distance >= scan.max) continue;
    rows.push_back({scan.index, scan.timestamp, static_cast<long>(step),
                    sensor.index2rad(static_cast<int>(step)), distance});
  }
  return rows;
}

// The angles are compared with ==, on purpose without a tolerance: the CSV has to print enough
// digits for the same double to be read back.
testing::AssertionResult sameRow(const Row& actual, const Row& expected) {
  if (actual.scan == expected.scan && actual.timestamp == expected.timestamp &&
      actual.step == expected.step && actual.angle == expected.angle &&
      actual.distance == expected.distance) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "scan " << actual.scan << " at " << actual.timestamp << " ms, step " << actual.step
         << " (" << actual.angle << " rad): " << actual.distance << " mm; the encoder put in scan "
         << expected.scan << " at " << expected.timestamp << " ms, step " << expected.step << " ("
         << expected.angle << " rad): " << expected.distance << " mm";
}

// The exported rows against the encoder's scans, scan by scan.
void expectExported(const std::vector<Row>& rows, const std::vector<ExpectedScan>& scans,
                    const std::map<long, lumo::SensorParameter>& parameters) {
  // One position runs through the rows of all scans, so rows must come in scan order. A row of
  // another scan ends the inner loop and stays unread, which then shows in the counts. The ASSERTs
  // leave this function, not the test that called it.
  std::size_t at = 0;
  for (const ExpectedScan& scan : scans) {
    SCOPED_TRACE("scan " + std::to_string(scan.index));
    // The keys are the first scans their parameters hold for. upper_bound finds the first key
    // after the scan and prev steps back to the one in force: with keys 0 and 2, scan 1 gets the
    // entry of 0 and scan 3 that of 2. A key at or before the first scan must exist, or prev would
    // step before the beginning.
    const std::vector<Row> expected =
        expectedRows(scan, std::prev(parameters.upper_bound(scan.index))->second);
    std::size_t taken = 0;
    for (; at < rows.size() && rows[at].scan == scan.index; ++at, ++taken) {
      ASSERT_LT(taken, expected.size());
      ASSERT_TRUE(sameRow(rows[at], expected[taken]));
    }
    // Strictly fewer rows, with none being fine as well. A damaged scan must therefore have at
    // least one reading within its limits, or this cannot hold.
    if (scan.damaged) {
      EXPECT_LT(taken, expected.size()) << "a damaged scan shows only what came before the damage";
    } else {
      EXPECT_EQ(taken, expected.size());
    }
  }
  // Rows after the last expected scan, or of a scan number out of turn, are still unread at this
  // point.
  EXPECT_EQ(at, rows.size()) << "rows of no scan the encoder made";
}

// One log of the table: how it is made, which parameters hold from which scan on, and the
// exit status its export ends with.
struct LogCase {
  // The name serves twice: as the gtest name, so letters, digits and underscores only, and as the
  // key by which parametersOf() finds the limits.
  std::string name;
  void (*make)(TestLog&);
  int status = 0;
};

// gtest finds this by its name and prints the case with it; without it a failure would show the
// bytes of the struct.
void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

lumo::SensorParameter narrowLimits() {
  lumo::SensorParameter p = rimo_encoder::defaultParameter();
  p.distanceMin = 100;
  p.distanceMax = 4000;
  return p;
}

// The default parameters are written out in this log. Other logs have no parameter block and are
// checked against the same defaults, so the tool has to assume these when a log gives none.
void singleShot(TestLog& log) {
  log.block(rimo_encoder::simpleResponse("QT"));
  log.parameters(rimo_encoder::defaultParameter());
  log.block(rimo_encoder::simpleResponse("BM"));
  for (int i = 0; i < 4; ++i)
    log.scan(rimo_encoder::rangeEcho("GD"), 1000 + 100 * i, roomValues(682, i));
}

// 4095 is 64 * 64 - 1, the most that two characters of six bits each can carry.
void twoCharacterValues(TestLog& log) {
  log.block(rimo_encoder::simpleResponse("BM"));
  for (int i = 0; i < 3; ++i) {
    log.scan(rimo_encoder::rangeEcho("GS"), 500 + 100 * i, roomValues(682, i, 4095));
  }
}

// The last number of the echo counts down: the request asks for 3 scans, and the scans carry 2, 1
// and 0. Steps 44 to 725 are 682 steps, the number of values given to each scan.
void continuous(TestLog& log) {
  log.block(rimo_encoder::acknowledge(rimo_encoder::rangeEcho("MD", 44, 725, 1, 3)));
  for (int i = 0; i < 3; ++i) {
    log.scan(rimo_encoder::rangeEcho("MD", 44, 725, 1, 2 - i), 7000 + 100 * i, roomValues(682, i));
  }
}

void grouped(TestLog& log) {
  log.block(rimo_encoder::simpleResponse("BM"));
  // 301 steps in groups of 3: the last group runs past the last step, as the sensor sends it.
  for (int i = 0; i < 3; ++i) {
    // 301 / 3 leaves a remainder of 1, so 101 values are needed and not 100; the last one stands
    // for steps 400 to 402.
    log.scan(rimo_encoder::rangeEcho("GD", 100, 400, 3), 100 * i, roomValues(101, i));
  }
}

// Scans 0 and 1 come before the new limits, 2 and 3 after. The 2 is repeated as a key in
// parametersOf(), and ExportFormats counts on four scans, so changes here reach both.
void parameterChange(TestLog& log) {
  log.block(rimo_encoder::simpleResponse("BM"));
  for (int i = 0; i < 2; ++i) log.scan(rimo_encoder::rangeEcho("GD"), 100 * i, roomValues(682, i));
  log.parameters(narrowLimits());
  for (int i = 2; i < 4; ++i) log.scan(rimo_encoder::rangeEcho("GD"), 100 * i, roomValues(682, i));
}

// The stamps are 16777066, 16777166, 50 and 150: the wrap falls between the second and the third
// scan.
void wrappedTimestamp(TestLog& log) {
  log.block(rimo_encoder::simpleResponse("BM"));
  for (int i = 0; i < 4; ++i) {
    log.scan(rimo_encoder::rangeEcho("GD"), (kWrap - 150 + 100 * i) % kWrap, roomValues(682, i));
  }
}

// Sound scans stand before, between and after the damaged ones, so the export has to find its way
// back to the next block each time and keep the scan numbers right.
void damagedBlocks(TestLog& log) {
  log.block(rimo_encoder::simpleResponse("BM"));
  log.scan(rimo_encoder::rangeEcho("GD"), 0, roomValues(682, 0));
  log.brokenScan(rimo_encoder::rangeEcho("GD"), 100, roomValues(682, 1), 5);  // a data line
  log.scan(rimo_encoder::rangeEcho("GD"), 200, roomValues(682, 2));
  log.brokenScan(rimo_encoder::rangeEcho("GD"), 300, roomValues(682, 3), 2);  // the time stamp
  log.scan(rimo_encoder::rangeEcho("GD"), 400, roomValues(682, 4));
}

// A case that changes parameters within its log needs a branch here, keyed by the first scan after
// the change; otherwise its scans are checked against the defaults.
std::map<long, lumo::SensorParameter> parametersOf(const std::string& name) {
  if (name == "ParameterChange")
    return {{0, rimo_encoder::defaultParameter()}, {2, narrowLimits()}};
  return {{0, rimo_encoder::defaultParameter()}};
}

class ExportOfEncodedLogs : public testing::TestWithParam<LogCase> {
 protected:
  ScratchFolder folder_{"rimo-log-export"};
};

// The CSV is read back even where status 1 is expected: damage in some scans is reported, but the
// file is still written with what could be decoded.
TEST_P(ExportOfEncodedLogs, HoldsWhatTheEncoderPutIn) {
  const LogCase& c = GetParam();
  TestLog log;
  c.make(log);
  folder_.write("a.log", log.text());
  const ToolRun run = runTool({"export", "a.log", "-o", "a.csv"}, folder_.path().string());
  ASSERT_EQ(run.status, c.status) << run.err;
  std::string header;
  const std::vector<Row> rows = parseCsv(readWhole(folder_.file("a.csv")), header);
  EXPECT_EQ(header, "scan,timestamp_ms,step,angle_rad,distance_mm");
  expectExported(rows, log.scans(), parametersOf(c.name));
  for (const long line : log.damagedLines()) {
    EXPECT_NE(run.err.find("rimo-log: a.log:" + std::to_string(line) + ": "), std::string::npos)
        << "the damage is named at its line: " << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, ExportOfEncodedLogs,
                         testing::Values(LogCase{"SingleShot", singleShot},
                                         LogCase{"TwoCharacterValues", twoCharacterValues},
                                         LogCase{"Continuous", continuous},
                                         LogCase{"Grouped", grouped},
                                         LogCase{"ParameterChange", parameterChange},
                                         LogCase{"WrappedTimestamp", wrappedTimestamp},
                                         LogCase{"DamagedBlocks", damagedBlocks, 1}),
                         [](const testing::TestParamInfo<LogCase>& row) { return row.param.name; });

class ExportFormats : public testing::Test {
 protected:
  ExportFormats() {
    parameterChange(log_);
    folder_.write("a.log", log_.text());
  }

  // The status is checked with EXPECT, since gtest's ASSERT macros need a function that returns
  // void. With -o FILE the caller reads the file and ignores the returned text.
  std::string exported(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"export", "a.log"};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun run = runTool(args, folder_.path().string());
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  TestLog log_;
  ScratchFolder folder_{"rimo-log-formats"};
};

TEST_F(ExportFormats, EveryFormatHoldsTheSameReadings) {
  std::string header;
  const std::vector<Row> csv = parseCsv(exported({"--cartesian"}), header);
  EXPECT_EQ(header, "scan,timestamp_ms,step,angle_rad,distance_mm,x_mm,y_mm,unwrapped_ms");

  // One JSON object per scan, its readings in arrays of the same order.
  std::istringstream ndjson(exported({"--format", "ndjson"}));
  std::size_t row = 0;
  long objects = 0;
  for (std::string line; std::getline(ndjson, line); ++objects) {
    EXPECT_EQ(line.rfind("{\"scan\":" + std::to_string(objects) + ",", 0), 0u) << line;
    const auto distances = line.find("\"distance_mm\":[");
    ASSERT_NE(distances, std::string::npos);
    std::istringstream values(line.substr(distances + 15));
    long value = 0;
    char separator = ',';
    while (separator == ',' && values >> value >> separator) {
      ASSERT_LT(row, csv.size());
      EXPECT_EQ(value, csv[row++].distance);
    }
  }
  EXPECT_EQ(objects, 4);
  EXPECT_EQ(row, csv.size());

  // The clouds: one vertex per CSV row, the count in the header, on a file and a pipe alike.
  for (const std::string format : {"pcd", "ply"}) {
    const std::string piped = exported({"--format", format});
    exported({"--format", format, "-o", "cloud." + format});
    EXPECT_EQ(readWhole(folder_.file("cloud." + format)), piped) << format;
    const std::string count =
        std::string(15 - std::to_string(csv.size()).size(), '0') + std::to_string(csv.size());
    const std::string count_line =
        format == "pcd" ? "\nPOINTS " + count + "\n" : "\nelement vertex " + count + "\n";
    EXPECT_NE(piped.find(count_line), std::string::npos) << format;
    const std::string end_of_header = format == "pcd" ? "DATA ascii\n" : "end_header\n";
    std::istringstream points(piped.substr(piped.find(end_of_header) + end_of_header.size()));
    std::size_t n = 0;
    for (std::string line; std::getline(points, line); ++n) {
      ASSERT_LT(n, csv.size());
      std::istringstream fields(line);
      long x = 0, y = 0, z = 1, scan = -1;
      fields >> x >> y >> z >> scan;
      const Row& r = csv[n];
      // Where the view puts the reading: the sensor faces +y, each product truncated.
      const double theta = r.angle + M_PI / 2;
      EXPECT_EQ(
          x, static_cast<long>(static_cast<int>(std::cos(theta) * static_cast<double>(r.distance))))
          << line;
      EXPECT_EQ(
          y, static_cast<long>(static_cast<int>(std::sin(theta) * static_cast<double>(r.distance))))
          << line;
      EXPECT_EQ(z, 0);
      EXPECT_EQ(scan, r.scan);
    }
    EXPECT_EQ(n, csv.size()) << format;
  }
}

// The records a binary PCD holds after its header: points of x, y, z and scan, 16 bytes
// each, as PCL writes them too (it may pad the file after them).
std::string binaryRecords(const std::string& pcd, long& points) {
  const auto count = pcd.find("\nPOINTS ");
  const auto data = pcd.find("DATA binary\n");
  if (count == std::string::npos || data == std::string::npos) return "";
  points = std::stol(pcd.substr(count + 8));
  return pcd.substr(data + 12, static_cast<std::size_t>(points) * 16);
}

void putFloat(std::string& bytes, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((bits >> shift) & 0xff);
}

// Binary clouds, and ASCII ones in metres, read back by PCL's own converters (which write
// a binary PCD of what they read): every reading, x and y the floats of the directions'
// products in millimetres or metres, not truncated.
TEST_F(ExportFormats, CloudsReadBackByPclHoldTheExactPoints) {
  std::string header;
  const std::vector<Row> csv = parseCsv(exported({}), header);
  const double heading = lumo::deg(90).toRad();
  const struct {
    const char* name;
    const char* format;
    bool binary;
    bool metres;
  } rows[] = {
      {"binary PCD in millimetres", "pcd", true, false},
      {"binary PCD in metres", "pcd", true, true},
      {"binary PLY in millimetres", "ply", true, false},
      {"binary PLY in metres", "ply", true, true},
      {"ASCII PCD in metres", "pcd", false, true},
      {"ASCII PLY in metres", "ply", false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string expected;
    for (const Row& r : csv) {
      const double scale = row.metres ? 1e-3 : 1;
      const double distance = static_cast<double>(r.distance);
      putFloat(expected, static_cast<float>(std::cos(r.angle + heading) * distance * scale));
      putFloat(expected, static_cast<float>(std::sin(r.angle + heading) * distance * scale));
      putFloat(expected, 0.0f);
      const auto scan = static_cast<std::uint32_t>(r.scan);
      for (int shift = 0; shift < 32; shift += 8) expected += static_cast<char>(scan >> shift);
    }
    const std::string cloud = std::string("cloud.") + row.format;
    std::remove(folder_.file(cloud).c_str());
    std::vector<std::string> args = {"--format", row.format, "-o", cloud};
    if (row.binary) args.push_back("--binary");
    if (row.metres) args.insert(args.end(), {"--units", "m"});
    exported(args);
    const std::string written = readWhole(folder_.file(cloud));
    if (row.binary && std::string(row.format) == "pcd") {
      long points = 0;
      EXPECT_EQ(binaryRecords(written, points), expected) << "as written";
    }
    std::remove(folder_.file("back.pcd").c_str());
    const ToolRun pcl = std::string(row.format) == "pcd"
                            ? runProgram("pcl_convert_pcd_ascii_binary", {cloud, "back.pcd", "1"},
                                         folder_.path().string())
                            : runProgram("pcl_ply2pcd", {"-format", "1", cloud, "back.pcd"},
                                         folder_.path().string());
    ASSERT_EQ(pcl.status, 0) << pcl.out << pcl.err;
    const std::string back = readWhole(folder_.file("back.pcd"));
    EXPECT_NE(back.find("\nFIELDS x y z scan\n"), std::string::npos) << back.substr(0, 300);
    long points = 0;
    const std::string records = binaryRecords(back, points);
    EXPECT_EQ(points, static_cast<long>(csv.size()));
    EXPECT_TRUE(records == expected) << "PCL read other points back";
  }
  const ToolRun text = runTool({"export", "a.log", "--binary"}, folder_.path().string());
  EXPECT_EQ(text.status, 2) << "a binary CSV is refused";
  EXPECT_EQ(text.err, "rimo-log: --binary and --units are for the clouds (--format pcd or ply)\n");
}

// Scans chosen by time across the 24-bit counter's wrap, in seconds from the first scan; the
// cartesian CSV gives each row the time on the log's time line. Damage outside the time
// chosen leaves the export intact, damage inside does not.
TEST(ExportByTime, ChoosesScansAcrossTheWrap) {
  ScratchFolder folder("rimo-log-time");
  TestLog log;
  log.block(rimo_encoder::simpleResponse("BM"));
  // 100 ms apart from 250 ms before the wrap: 0.0, 0.1, ... 0.6 s; scan 6 damaged.
  for (int i = 0; i < 7; ++i) {
    const long stamp = (kWrap - 250 + 100 * i) % kWrap;
    if (i == 6) {
      log.brokenScan(rimo_encoder::rangeEcho("GD"), stamp, roomValues(682, i), 5);
    } else {
      log.scan(rimo_encoder::rangeEcho("GD"), stamp, roomValues(682, i));
    }
  }
  folder.write("a.log", log.text());
  const struct {
    const char* time;
    std::vector<long> scans;
    int status;
  } rows[] = {
      {"0.15:0.45", {2, 3, 4}, 0},
      {"0.2:0.2", {2}, 0},
      {":0.1", {0, 1}, 0},
      {"0.5:", {5, 6}, 1},
  };
  for (const auto& row : rows) {
    const ToolRun run =
        runTool({"export", "a.log", "--cartesian", "--time", row.time}, folder.path().string());
    EXPECT_EQ(run.status, row.status) << row.time << ": " << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);
    std::vector<long> scans;
    for (; std::getline(lines, line);) {
      const long scan = std::stol(line);
      if (scans.empty() || scans.back() != scan) scans.push_back(scan);
      const long long placed = kWrap - 250 + 100 * scan;
      EXPECT_EQ(line.substr(line.rfind(',') + 1), std::to_string(placed)) << line;
    }
    EXPECT_EQ(scans, row.scans) << row.time;
  }
  const ToolRun none = runTool({"export", "a.log", "--time", "2:3"}, folder.path().string());
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err,
            "rimo-log: a.log: no scans in the time range 2 s to 3 s: the last is scan 6\n");
}

TEST_F(ExportFormats, ScanRangeAndSuffixChooseWhatAndHow) {
  std::string header;
  const std::vector<Row> all = parseCsv(exported({}), header);
  const std::vector<Row> middle = parseCsv(exported({"--scans", "1:2"}), header);
  ASSERT_FALSE(middle.empty());
  EXPECT_EQ(middle.front().scan, 1);
  EXPECT_EQ(middle.back().scan, 2);
  long in_range = 0;
  for (const Row& r : all) in_range += r.scan == 1 || r.scan == 2 ? 1 : 0;
  EXPECT_EQ(static_cast<long>(middle.size()), in_range);
  EXPECT_EQ(parseCsv(exported({"--scans", "3:"}), header).front().scan, 3);

  EXPECT_EQ(exported({"-o", "-"}), exported({})) << "- names standard output";
  const struct {
    const char* name;
    const char* begins;
  } by_suffix[] = {
      {"by-name.ply", "ply\n"},          {"by-name.PCD", "# .PCD v0.7"},
      {"by-name.Ply", "ply\n"},          {"by-name.JSONL", "{\"scan\":0,"},
      {"by-name", "scan,timestamp_ms,"},
  };
  for (const auto& output : by_suffix) {
    exported({"-o", output.name});
    EXPECT_EQ(readWhole(folder_.file(output.name)).rfind(output.begins, 0), 0u)
        << "the suffix chose the format: " << output.name;
  }
}

// A cloud on standard output counts its points in a first pass and writes them in a second:
// a log that grows in between (a recording still being written) gives a header of the wrong
// count, which the export says. The test holds the export in its second pass by reading
// nothing more from the pipe after the first bytes (the header comes only after the first
// pass), appends scans, then reads the rest.
TEST(ExportToStandardOutput, ACloudOfALogThatGrowsBetweenThePassesSaysSo) {
  ScratchFolder folder("rimo-log-growing");
  const rimo_encoder::RangeEcho gd = rimo_encoder::rangeEcho("GD");
  TestLog log;
  // Far more text than the pipe, the output's buffers and the export's batches hold.
  for (int i = 0; i < 3000; ++i) log.scan(gd, 100 * i, roomValues(682, i), 0);
  const std::string path = folder.write("growing.log", log.text());
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  const std::string err_path = folder.file("err");
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = RIMO_LOG_TOOL;
  std::vector<std::string> words = {program, "export", path, "--format", "pcd"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  const auto readSome = [&pipe_ends](std::string& text) {
    pollfd ready{pipe_ends[0], POLLIN, 0};
    if (::poll(&ready, 1, 60000) != 1) return false;  // a bound, never a timing
    char bytes[65536];
    const ssize_t got = ::read(pipe_ends[0], bytes, sizeof bytes);
    if (got > 0) text.append(bytes, static_cast<std::size_t>(got));
    return got > 0;
  };
  std::string cloud;
  ASSERT_TRUE(readSome(cloud)) << "the second pass began";
  TestLog more;
  for (int i = 0; i < 10; ++i) more.scan(gd, 400000 + 100 * i, roomValues(682, i), 0);
  std::ofstream(path, std::ios::app | std::ios::binary) << more.text();
  while (readSome(cloud)) {
  }
  ::close(pipe_ends[0]);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 6000 && !ended; ++i) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended && WIFEXITED(status)) << "ended within a minute";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = readWhole(err_path);
  EXPECT_NE(err.find("rimo-log: " + path +
                     ": changed while it was read: the cloud's header on standard output says "),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("cannot be written"), std::string::npos) << err;
}

// A damaged parameter block counts for the scans it governs, up to the next one: an export
// or a picture of those scans names it and exits 1, one of other scans does not.
TEST(ExportAndRender, NameTheDamagedParameterBlocksOfTheirScans) {
  // Scans 0 and 1 are governed by the block at the start, 2 and 3 by the one between. Both calls
  // return the line the tool must name, so the expected text follows the log if blocks are added.
  TestLog log;
  const long at_start = log.damagedParameters(rimo_encoder::defaultParameter());
  log.block(rimo_encoder::simpleResponse("BM"));
  for (int i = 0; i < 2; ++i) log.scan(rimo_encoder::rangeEcho("GD"), 100 * i, roomValues(682, i));
  const long between = log.damagedParameters(narrowLimits());
  for (int i = 2; i < 4; ++i) log.scan(rimo_encoder::rangeEcho("GD"), 100 * i, roomValues(682, i));
  ScratchFolder folder("rimo-log-parameter-damage");
  folder.write("a.log", log.text());

  const struct {
    std::vector<std::string> args;
    std::vector<long> named;
  } runs[] = {
      {{"export", "a.log"}, {at_start, between}},
      {{"export", "a.log", "--scans", "0:1"}, {at_start}},
      {{"export", "a.log", "--scans", "2:"}, {between}},
      {{"render", "a.log", "--scan", "1", "-o", "a.png", "--force"}, {at_start}},
      {{"render", "a.log", "--scan", "3", "-o", "a.png", "--force"}, {between}},
  };
  // The two render runs write the same a.png, so the second one needs its --force.
  for (const auto& r : runs) {
    if (r.args[0] == "render" && !RIMO_LOG_HAS_RENDER) continue;
    const ToolRun run = runTool(r.args, folder.path().string());
    const std::string command = r.args[0] + " " + r.args.back();
    EXPECT_EQ(run.status, 1) << command << ": " << run.err;
    std::string expected;
    for (const long line : r.named) {
      expected += "rimo-log: a.log:" + std::to_string(line) +
                  ": checksum mismatch: the parameters were taken as recorded\n";
    }
    // Compared as a whole: naming a block that governs none of the chosen scans fails just as
    // leaving one out does, and the lines must come in file order.
    EXPECT_EQ(run.err, expected) << command;
  }
}

// The sample logs export what they decode to through the player's path, as recorded beside
// them (samples/NAME.decoded: index, time stamp, readings by step), within their limits.
TEST(ExportOfSampleLogs, HoldsWhatTheyDecodeTo) {
  // Limits are keyed by the first scan they hold for, as in parametersOf(): in limits-change, scan
  // 99 is still held to 20 and 5600, scan 100 to 100 and 4000.
  const struct {
    std::string name;
    std::map<long, std::pair<long, long>> limits;  // from scan: min, max
  } samples[] = {
      {"single-shot", {{0, {20, 5600}}}},
      {"continuous", {{0, {20, 5600}}}},
      {"limits-change", {{0, {20, 5600}}, {100, {100, 4000}}}},
      {"intel-lab", {{0, {20, 80000}}}},
  };
  ScratchFolder folder("rimo-log-samples");
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    const std::string log = RIMO_SOURCE_DIR "/samples/" + sample.name + ".log";
    const ToolRun run = runTool({"export", log}, folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string header;
    const std::vector<Row> rows = parseCsv(run.out, header);
    std::istringstream decoded(readWhole(RIMO_SOURCE_DIR "/samples/" + sample.name + ".decoded"));
    std::size_t row = 0;
    long scans = 0;
    // The recording holds readings outside the limits too. Those are skipped, but step still
    // advances, because continue goes through the loop's ++step; otherwise later readings would
    // get too low a step.
    for (std::string line; std::getline(decoded, line); ++scans) {
      std::istringstream fields(line);
      long index = 0, timestamp = 0;
      fields >> index >> timestamp;
      const auto [min, max] = std::prev(sample.limits.upper_bound(index))->second;
      long step = 0;
      for (long value; fields >> value; ++step) {
        if (value <= min || value >= max) continue;
        ASSERT_LT(row, rows.size());
        const Row& r = rows[row++];
        // Scan and step are ASSERTs because one missing or extra row would shift all that follow
        // and bury the first difference in failures.
        ASSERT_EQ(r.scan, index);
        EXPECT_EQ(r.timestamp, timestamp);
        ASSERT_EQ(r.step, step);
        EXPECT_EQ(r.distance, value);
      }
    }
    // An empty or missing recording would leave the loop with nothing to compare; the minimum
    // keeps that from passing.
    EXPECT_GT(scans, 100);
    // Exported rows beyond the recorded readings show up here.
    EXPECT_EQ(row, rows.size());
  }
}

}  // namespace
