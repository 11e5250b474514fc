// rimo-log export into ROS bags, read back by python3-rosbag and rosbag info: a message per
// scan the player shows, holding exactly the readings the CSV export holds and REP 117's
// infinities and NaNs for the rest; the limits in force, the recorded spacing across the
// counter's run-over and for scans without a time stamp; the options and what is refused.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "bag_reading.h"
#include "scratch_folder.h"
#include "test_logs.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using rimo_encoder::RangeEcho;

// The sensor's time stamps count milliseconds in 24 bits, so they start again from 0 after
// 16777215. Both the helper that unwraps recorded stamps and the run-over case below build on this
// value.
constexpr long kWrap = 1L << 24;
constexpr long long kSec = 1000000000;
constexpr long long kMs = 1000000;
// Where the bag's time starts in the cases that pass --start-time 1000, in nanoseconds like the
// stamps it is compared with. A scan 100 ms after the first is expected at 1000100000000.
constexpr long long kStart = 1000 * kSec;  // --start-time 1000

// One reading of the CSV export, its fields in the order of the columns. The distance is in
// millimetres, while the bag's ranges are in metres.
struct CsvRow {
  long scan = 0;
  long timestamp = 0;
  long step = 0;
  double angle = 0;
  long distance = 0;
};

// Groups the rows by scan index and keeps the file's order within a scan. A scan without a single
// reading has no rows and so no entry here, which callers must take as "no readings" and not as an
// error.
std::map<long, std::vector<CsvRow>> csvByScan(const std::string& path) {
  std::map<long, std::vector<CsvRow>> scans;
  std::ifstream in(path);
  std::string line;
  // The header line is read and dropped.
  std::getline(in, line);
  while (std::getline(in, line)) {
    CsvRow row;
    char comma = 0;
    std::istringstream fields(line);
    // Each comma is read into a throwaway character, and whatever follows the distance on the line
    // is ignored.
    fields >> row.scan >> comma >> row.timestamp >> comma >> row.step >> comma >> row.angle >>
        comma >> row.distance;
    scans[row.scan].push_back(row);
  }
  return scans;
}

// A LaserScan holds 32-bit floats, so an expected value must go through the same rounding before
// an exact comparison: 0.02 as a float is about 0.01999999955 and would not equal the double 0.02.
// Values such as 4.0 and 1.0 are exact in both and need no rounding.
double asFloat(double value) { return static_cast<double>(static_cast<float>(value)); }

// The scans the player shows, as rimo-log info counts them.
long shownScans(const std::string& log, const std::string& folder) {
  const ToolRun info = runTool({"info", "--json", log}, folder);
  const std::size_t at = info.out.find("\"shown\":");
  EXPECT_NE(at, std::string::npos) << info.out << info.err;
  // The 8 is the length of the key with its quotes and colon. A missing key gives -1, which no
  // count of messages can equal, so the caller's comparison fails too.
  return at == std::string::npos ? -1 : std::stol(info.out.substr(at + 8));
}

// The message against the CSV rows of its scan: a finite range exactly where the export has a
// reading, of its distance, in its direction; nothing else is a valid range.
void expectSameReadings(const BagMessage& message, const std::vector<CsvRow>& rows) {
  std::size_t finite = 0;
  for (double range : message.ranges) {
    if (std::isfinite(range)) {
      // Finite ranges are only counted here. The count, together with the check of each row's own
      // range further down, leaves no room for a finite range that the CSV does not have.
      ++finite;
    } else {
      EXPECT_TRUE(std::isnan(range) || range > 0) << "no -Inf: nothing is told too close";
    }
  }
  ASSERT_EQ(finite, rows.size()) << "scan " << message.seq;
  // Without a row there is no direction to find the message's first step from, and the count above
  // has already shown that no range is finite.
  if (rows.empty()) return;
  // The first step of the message, from the direction of an exported reading.
  const long first =
      rows.front().step -
      std::lround((asFloat(rows.front().angle) - message.angle_min) / message.angle_increment);
  // The message has no step numbers, so the first one is worked out from an angle. With 1024 steps
  // a turn and angle_min at -340 steps, a row at step 384 with angle 0 lies 340 increments in,
  // which makes the first step 384 - 340 = 44. Each row's range is then at its step less 44.
  for (const CsvRow& row : rows) {
    const long at = row.step - first;
    ASSERT_GE(at, 0);
    ASSERT_LT(at, static_cast<long>(message.ranges.size()));
    EXPECT_EQ(message.ranges[static_cast<std::size_t>(at)],
              asFloat(static_cast<double>(row.distance) / 1000.0))
        << "scan " << row.scan << " step " << row.step;
    // The rounding of the increment is multiplied by the index, so the directions are compared
    // with a tolerance. It is far below the 0.006 rad between steps at 1024 steps a turn, so a
    // range one step off still fails.
    EXPECT_NEAR(message.angle_min + static_cast<double>(at) * message.angle_increment, row.angle,
                1e-5);
  }
}

// The recorded time stamps from the first, across the counter's run-overs [ms].
std::vector<long long> unwrappedFromFirst(const std::vector<long>& stamps) {
  std::vector<long long> times;
  long long time = 0;
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    if (i > 0) {
      long step = stamps[i] - stamps[i - 1];
      // Only a fall of more than half the counter's range is taken as a run-over. From kWrap - 50
      // to 50 the difference is 100 - kWrap, which becomes 100. A smaller step back stays
      // negative, as in a log whose time really goes back.
      if (step < -kWrap / 2) step += kWrap;
      time += step;
    }
    times.push_back(time);
  }
  return times;
}

// The time stamps of a sample's scans, as its .decoded file holds them.
std::vector<long> decodedStamps(const std::string& sample) {
  // Only the first two words of a line are used, the index and the stamp. A file that cannot be
  // opened gives an empty list, which the comparison of counts in the test then reports.
  std::vector<long> stamps;
  std::ifstream in(std::string(RIMO_SOURCE_DIR) + "/samples/" + sample + ".decoded");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    long index = 0, stamp = 0;
    words >> index >> stamp;
    stamps.push_back(stamp);
  }
  return stamps;
}

// A log to export and what its bag must hold. Either sample is set or log is, and a row with a
// sample leaves stamps_ms empty because the test fills them from the .decoded file. The status is
// expected of the CSV export and the bag export alike, and check may be null.
struct LogCase {
  const char* name;
  const char* sample;                 // samples/<sample>.log, or
  std::function<void(TestLog&)> log;  // a log made with the encoder
  // The messages' stamps from the start [ms]; for a sample, its recorded ones.
  std::vector<long long> stamps_ms;
  int status;
  // What else the messages must hold.
  std::function<void(const std::vector<BagMessage>&)> check;
};

// GoogleTest finds this overload by its name and prints the case with it in failure messages, in
// place of the raw bytes of the struct.
void PrintTo(const LogCase& row, std::ostream* out) { *out << row.name; }

const RangeEcho kScanEcho = rimo_encoder::rangeEcho("GD");

// Readings at and around the limits, the rest at 1 m.
std::vector<long> limitValues() {
  // One value for each step from 44 to 725, which is 682. The edges replace the first eight, so
  // index 8 is the first plain 1 m reading.
  std::vector<long> values(682, 1000);
  const long edges[] = {2299, 50, 4500, 0, 19, 20, 5600, 6000};
  std::copy(std::begin(edges), std::end(edges), values.begin());
  return values;
}

// Limits under which two of the edge values change sides: 50 becomes too close and 4500 too far,
// while 2299 remains a reading.
lumo::SensorParameter narrowed() {
  lumo::SensorParameter p = rimo_encoder::defaultParameter();
  p.distanceMin = 100;
  p.distanceMax = 4000;
  return p;
}

// Compares only the leading ranges, as many as are expected, so the message must have at least
// that many. NaN is unequal to itself and needs its own branch, while infinities compare equal as
// usual.
void expectRanges(const BagMessage& m, const std::vector<double>& expected) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(m.ranges[i])) << "scan " << m.seq << " range " << i;
    } else {
      EXPECT_EQ(m.ranges[i], expected[i]) << "scan " << m.seq << " range " << i;
    }
  }
}

const double kNaN = std::nan("");
const double kInf = HUGE_VAL;

// The names become parts of test names, so they must be unique and made of letters and digits
// only.
const LogCase kLogs[] = {
    {"SingleShotSample", "single-shot", nullptr, {}, 0, nullptr},
    {"ContinuousSample", "continuous", nullptr, {}, 0, nullptr},
    {"LimitsChangeSample", "limits-change", nullptr, {}, 0, nullptr},
    {"IntelLabSample", "intel-lab", nullptr, {}, 0, nullptr},
    {"LimitsInForceFromTheirBlockOn",
     nullptr,
     [](TestLog& log) {
       // Each parameter block comes before the scan it applies to, and both scans carry the same
       // values, so the differences between the two messages come from the limits alone.
       log.parameters(rimo_encoder::defaultParameter());
       log.scan(kScanEcho, 1000, limitValues(), 0);
       log.parameters(narrowed());
       log.scan(kScanEcho, 1100, limitValues(), 0);
     },
     {0, 100},
     0,
     [](const std::vector<BagMessage>& m) {
       ASSERT_EQ(m.size(), 2u);
       // The limits themselves are not readings: with 20 to 5600 mm in force, 0, 19 and 20 give
       // NaN, and 5600 and 6000 give infinity.
       EXPECT_EQ(m[0].range_min, asFloat(0.02));
       EXPECT_EQ(m[0].range_max, asFloat(5.6));
       expectRanges(
           m[0], {asFloat(2.299), asFloat(0.05), asFloat(4.5), kNaN, kNaN, kNaN, kInf, kInf, 1.0});
       EXPECT_EQ(m[1].range_min, asFloat(0.1));
       EXPECT_EQ(m[1].range_max, 4.0);
       expectRanges(m[1], {asFloat(2.299), kNaN, kInf, kNaN, kNaN, kNaN, kInf, kInf, 1.0});
       EXPECT_EQ(m[0].scan_time, asFloat(0.1));
       // The scan's 0.1 s is the time of a whole turn, so it is divided by the 1024 steps of a
       // turn and not by the 682 steps measured.
       EXPECT_EQ(m[0].time_increment, asFloat(0.1 / 1024));
       EXPECT_EQ(m[0].angle_increment, asFloat(6.283185307179586 / 1024));
       // Step 384 looks straight ahead, at angle 0. Step 44 is 340 steps to one side, about
       // -2.0862 rad, and step 725 is 341 steps to the other, about 2.0923 rad.
       EXPECT_EQ(m[0].angle_min, asFloat((44 - 384) * 6.283185307179586 / 1024));
       EXPECT_EQ(m[0].angle_max, asFloat((725 - 384) * 6.283185307179586 / 1024));
     }},
    {"GroupedStepsEachHaveTheirGroupsReading",
     nullptr,
     [](TestLog& log) {
       std::vector<long> values;
       // Steps 44 to 725 in groups of three make 228 groups, the last one starting at 725. Every
       // group has a distance of its own, so a range taken from a neighbouring group shows.
       for (long i = 0; i < 228; ++i) values.push_back(500 + 10 * i);
       log.scan(rimo_encoder::rangeEcho("GD", 44, 725, 3), 1000, values, 0);
     },
     {0},
     0,
     [](const std::vector<BagMessage>& m) {
       ASSERT_EQ(m.size(), 1u);
       // One range per step, not per group; the last group's steps run to 727.
       ASSERT_EQ(m[0].ranges.size(), 684u);
       for (std::size_t i = 0; i < 684; ++i) {
         // The integer division gives three ranges in a row the same group: indexes 0 to 2 are
         // 0.50 m and 3 to 5 are 0.51 m.
         EXPECT_EQ(m[0].ranges[i], asFloat(static_cast<double>(500 + 10 * (i / 3)) / 1000.0)) << i;
       }
     }},
    {"TheSpacingAcrossTheCountersRunOver",
     nullptr,
     [](TestLog& log) {
       // The counter runs over between the second and the third scan, yet all the gaps must come
       // out as 100 ms.
       for (long stamp : {kWrap - 150, kWrap - 50, 50L, 150L}) {
         log.scan(kScanEcho, stamp, limitValues(), 0);
       }
     },
     {0, 100, 200, 300},
     0,
     nullptr},
    {"AScanWithoutTimeStampTakesItsNeighboursSpacing",
     nullptr,
     [](TestLog& log) {
       // The scans are 40 ms apart, so filling in a fixed 100 ms for the missing stamp would not
       // give the expected 80.
       log.scan(kScanEcho, 1000, limitValues(), 0);
       log.scan(kScanEcho, 1040, limitValues(), 0);
       std::vector<std::string> lines =
           rimo_encoder::scanResponse(kScanEcho, 1080, limitValues(), 0);
       // Its line passes its checksum, but it is no time stamp: five characters, not four.
       lines[2] = rimo_encoder::withChecksum(rimo_encoder::encode(1080, 5));
       log.block(lines);
       log.scan(kScanEcho, 1120, limitValues(), 0);
     },
     {0, 40, 80, 120},
     1,
     nullptr},
    {"ADamagedScanHoldsWhatWasDecodedBeforeTheDamage",
     nullptr,
     [](TestLog& log) {
       log.scan(kScanEcho, 1000, limitValues(), 0);
       // The damaged scan still gets a message at its own time, 100 ms after the first, and the
       // exit status of 1 tells of the damage.
       log.brokenScan(kScanEcho, 1100, limitValues(), 6);
       log.scan(kScanEcho, 1200, limitValues(), 0);
     },
     {0, 100, 200},
     1,
     [](const std::vector<BagMessage>& m) {
       ASSERT_EQ(m.size(), 3u);
       // The value sent for this step was 1000, so a decoded one would be 1.0, and NaN shows that
       // nothing was made up for it.
       EXPECT_TRUE(std::isnan(m[1].ranges.back())) << "not decoded: no reading";
     }},
};

class BagOfLogs : public testing::TestWithParam<LogCase> {
 protected:
  ScratchFolder folder_{"rimo-ros-bag"};
};

// Exports the same log twice, to CSV and to a bag, and takes the CSV as the reference for the
// readings. The stamps are checked against a separate source: the row's own list or the sample's
// .decoded file.
TEST_P(BagOfLogs, HoldsWhatTheExportHolds) {
  const LogCase& row = GetParam();
  std::string log;
  std::vector<long long> stamps = row.stamps_ms;
  if (row.sample != nullptr) {
    log = std::string(RIMO_SOURCE_DIR) + "/samples/" + row.sample + ".log";
    stamps = unwrappedFromFirst(decodedStamps(row.sample));
  } else {
    TestLog made;
    row.log(made);
    log = folder_.write("hand-made.log", made.text());
  }
  const std::string csv = folder_.file("out.csv");
  const std::string bag = folder_.file("out.bag");
  const ToolRun as_csv = runTool({"export", log, "-o", csv}, folder_.path());
  const ToolRun as_bag =
      runTool({"export", log, "-o", bag, "--start-time", "1000"}, folder_.path());
  EXPECT_EQ(as_csv.status, row.status) << as_csv.err;
  EXPECT_EQ(as_bag.status, row.status) << as_bag.err;
  EXPECT_NE(as_bag.err.find("the bag's time starts at 1000.000000000 (1970-01-01 00:16:40 UTC), "
                            "as --start-time gives"),
            std::string::npos)
      << as_bag.err;
  // The damage is named as the CSV export names it.
  const std::string said = as_bag.err.substr(as_bag.err.find('\n') + 1);
  EXPECT_EQ(said, as_csv.err);

  // In the log's order: the bag holds them in the order of their times, which a log whose
  // time goes back (the intel-lab sample's does) keeps.
  std::vector<BagMessage> messages = readBag(bag, folder_.path());
  std::stable_sort(messages.begin(), messages.end(),
                   [](const BagMessage& a, const BagMessage& b) { return a.seq < b.seq; });
  // The counts must agree before the messages are gone through, since one scan too few or too many
  // would shift every comparison with stamps below.
  ASSERT_EQ(static_cast<long>(messages.size()), shownScans(log, folder_.path()));
  const auto rows = csvByScan(csv);
  long long previous_seq = -1;
  for (std::size_t k = 0; k < messages.size(); ++k) {
    const BagMessage& m = messages[k];
    SCOPED_TRACE("message " + std::to_string(k) + ", scan " + std::to_string(m.seq));
    EXPECT_EQ(m.topic, "/scan");
    EXPECT_EQ(m.type, "sensor_msgs/LaserScan");
    EXPECT_EQ(m.frame_id, "laser");
    EXPECT_GT(m.seq, previous_seq) << "the scan's index in the log, each once";
    previous_seq = m.seq;
    EXPECT_EQ(m.timeNsec(), m.stampNsec()) << "recorded at its stamp";
    const auto found = rows.find(static_cast<long>(m.seq));
    // A scan missing from the CSV is compared with an empty list, so its message may hold no
    // finite range at all.
    expectSameReadings(m, found == rows.end() ? std::vector<CsvRow>() : found->second);
    // Keeps the index within the list when the counts differ; the comparison after the loop
    // reports the difference.
    if (k < stamps.size()) {
      EXPECT_EQ(m.stampNsec(), kStart + stamps[k] * kMs);
    }
  }
  EXPECT_EQ(stamps.size(), messages.size());
  if (row.check) row.check(messages);

  const std::string info = rosbagInfo(bag, folder_.path());
  EXPECT_NE(info.find("messages: " + std::to_string(messages.size())), std::string::npos) << info;
  EXPECT_NE(info.find("topic: /scan"), std::string::npos) << info;
  EXPECT_NE(info.find("type: sensor_msgs/LaserScan"), std::string::npos) << info;
}

INSTANTIATE_TEST_SUITE_P(RosBag, BagOfLogs, testing::ValuesIn(kLogs),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace

class BagOptions : public testing::Test {
 protected:
  // The names in the scratch folder, sorted because a directory is listed in no particular order.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchFolder folder_{"rimo-ros-bag-options"};
  const std::string sample_ = std::string(RIMO_SOURCE_DIR) + "/samples/limits-change.log";
};

TEST_F(BagOptions, TopicFrameAndScansAsAsked) {
  const std::string bag = folder_.file("front.bag");
  const ToolRun run =
      runTool({"export", sample_, "--format", "bag", "-o", bag, "--topic", "front/scan",
               "--frame-id", "front_laser", "--scans", "95:104", "--start-time", "1000.5"},
              folder_.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // This has to come before readBag, which writes its dump and the reader's messages into the same
  // folder.
  EXPECT_EQ(entries(), std::vector<std::string>{"front.bag"});
  const std::vector<BagMessage> messages = readBag(bag, folder_.path());
  // Both ends of --scans are included, so 95:104 is ten scans.
  ASSERT_EQ(messages.size(), 10u);
  const std::vector<long long> stamps = unwrappedFromFirst(decodedStamps("limits-change"));
  for (std::size_t k = 0; k < messages.size(); ++k) {
    const BagMessage& m = messages[k];
    // The topic was given without a leading slash and is written with one.
    EXPECT_EQ(m.topic, "/front/scan");
    EXPECT_EQ(m.frame_id, "front_laser");
    EXPECT_EQ(m.seq, static_cast<long long>(95 + k));
    // The start is the log's first scan's, whichever scans go out.
    EXPECT_EQ(m.stampNsec(), kStart + kSec / 2 + stamps[95 + k] * kMs);
    // The sixth message, scan 100, is the first with the new limit, so the blocks before the
    // chosen scans and among them both count.
    EXPECT_EQ(m.range_max, m.seq < 100 ? asFloat(5.6) : 4.0) << "the limits change at scan 100";
  }
}

// The log's last scan is stamped at the file's modification time.
TEST_F(BagOptions, TheDefaultStartIsTheModificationTimeLessTheSpan) {
  const std::string log = folder_.file("copy.log");
  // A copy, because the test sets the file's modification time and must leave the sample as it is.
  fs::copy_file(sample_, log);
  const struct timespec modified[2] = {{1700000000, 250000000}, {1700000000, 250000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, log.c_str(), modified, 0), 0);
  // The output's name is relative and lands in the scratch folder, where the tool is run.
  const ToolRun run = runTool({"export", log, "-o", "out.bag"}, folder_.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "rimo-log: " + log +
                         ": the bag's time starts at 1699999980.350000000 (2023-11-14 22:13:00 "
                         "UTC): the file's modification time less the log's span of 19.900 s "
                         "(--start-time gives another)\n");
  const std::vector<BagMessage> messages = readBag(folder_.file("out.bag"), folder_.path());
  ASSERT_EQ(messages.size(), 200u);
  // The last of the 200 scans is at 1700000000.25 s. The log spans 19.9 s, so the first is at
  // 1699999980.35 s, the start that the message gives.
  EXPECT_EQ(messages.back().stampNsec(), 1700000000 * kSec + 250 * kMs);
  EXPECT_EQ(messages.front().stampNsec(), 1700000000 * kSec + 250 * kMs - 19900 * kMs);
}

TEST_F(BagOptions, WhatABagRefuses) {
  // An existing file for the last row, which must be refused without --force.
  folder_.write("taken.bag", "earlier");
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } rows[] = {
      {{"--format", "bag"},
       "rimo-log: export: a bag is written to a file, not to standard output (-o OUT.bag)"},
      {{"-o", "-", "--format", "bag"},
       "rimo-log: export: a bag is written to a file, not to standard output (-o OUT.bag)"},
      {{"-o", "out.csv", "--topic", "front"}, "rimo-log: export: --topic is for bags only"},
      {{"--frame-id", "front"}, "rimo-log: export: --frame-id is for bags only"},
      {{"-o", "out.ply", "--start-time", "5"}, "rimo-log: export: --start-time is for bags only"},
      {{"-o", "out.bag", "--cartesian"},
       "rimo-log: export: a bag holds ranges, not x and y (--cartesian)"},
      {{"-o", "out.bag", "--topic", "9lives"},
       "rimo-log: --topic: 9lives is no ROS topic name (letters, digits, _ and /, e.g. "
       "front/scan)"},
      {{"-o", "out.bag", "--topic", "~scan"},
       "rimo-log: --topic: ~scan is no ROS topic name (letters, digits, _ and /, e.g. "
       "front/scan)"},
      {{"-o", "out.bag", "--frame-id", "/laser"},
       "rimo-log: --frame-id: /laser is no frame id (no spaces, not beginning with /)"},
      {{"-o", "out.bag", "--start-time", "soon"},
       "rimo-log: --start-time: soon is no start time (seconds since 1970, e.g. 1700000000.25)"},
      {{"-o", "taken.bag"}, "rimo-log: taken.bag: already exists (--force replaces it)"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args{"export", sample_};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ToolRun run = runTool(args, folder_.path());
    EXPECT_EQ(run.status, 2) << row.first_line;
    // Only the first line is compared, so a refusal may print more after it.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), row.first_line);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"taken.bag"}) << "nothing written";
}

// Scan 60, 6 s after the first, would fall beyond 2106.
TEST_F(BagOptions, AStartThatPutsScansBeyondABagsTimesIsRefused) {
  // 4294967290 + 6 is 4294967296, or 2 to the power of 32, one more than the unsigned 32-bit
  // seconds of a ROS time can hold.
  const ToolRun run =
      runTool({"export", sample_, "-o", "late.bag", "--start-time", "4294967290"}, folder_.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("scan 60 falls outside the times a bag holds (1970 to 2106)"),
            std::string::npos)
      << run.err;
  // The scans before the 60th would have fitted, but no bag with only those may be left behind.
  EXPECT_TRUE(entries().empty());
}

// A machine with rimo-log but without the rimo-ros package: the program without its module.
TEST_F(BagOptions, WithoutTheModuleABagIsRefusedWithTheReason) {
  const std::string alone = folder_.file("rimo-log");
  fs::copy_file(RIMO_LOG_TOOL, alone);
  // Started directly, since it is the copy that must run and not the tool in its usual place. No
  // working folder is given here, so the output is named by its full path.
  ChildProgram run(alone, {"export", sample_, "-o", folder_.file("out.bag")},
                   folder_.file("messages"));
  EXPECT_EQ(run.wait(60), 2);
  EXPECT_EQ(run.messages(),
            "rimo-log: export: bags need rimo-log-bag.so, which is not installed (it comes with "
            "the rimo-ros package)\n");
  EXPECT_FALSE(fs::exists(folder_.file("out.bag")));
}
