// The block dispatch shared by the player and the log tools, without a window: what each
// scan decodes to, where each block stands in the file, and what is wrong with each
// damaged block, at its real line.

#include <lumo/log/log_decoder.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "encoder/rimo_encoder.h"

namespace {

using Block = std::vector<std::string>;
using rimo_encoder::RangeEcho;
using Kind = LogFeeder::BlockKind;
using DamageKind = LogFeeder::DamageKind;

// A log file of the test's own, removed at its end.
class LogFile {
 public:
  explicit LogFile(const std::vector<Block>& blocks) {
    std::ofstream out(path_, std::ios::binary);
    rimo_encoder::LogWriter writer(out);
    for (const Block& block : blocks) writer.block(block);
  }
  explicit LogFile(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  ~LogFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  static std::string freshPath() {
    static int count = 0;
    return (std::filesystem::temp_directory_path() /
            ("log-feeder-test-" + std::to_string(getpid()) + "-" + std::to_string(count++)))
        .string();
  }
  std::string path_ = freshPath();
};

// Readings that fit two characters as well as three; each scan its own.
std::vector<long> readings(int count, long offset) {
  std::vector<long> values;
  for (int i = 0; i < count; ++i) values.push_back(30 + (offset * 131 + i * 17) % 4000);
  return values;
}

int valuesOf(const RangeEcho& echo) { return (echo.last - echo.first) / echo.group + 1; }

// What the controller's capture makes of a scan: zeros before the first step, each value
// repeated for its group.
std::vector<long> byStep(const RangeEcho& echo, const std::vector<long>& values) {
  std::vector<long> data(static_cast<size_t>(echo.first), 0);
  for (long value : values) data.insert(data.end(), static_cast<size_t>(echo.group), value);
  return data;
}

Block parameterBlock(int distance_max) {
  lumo::SensorParameter parameter = rimo_encoder::defaultParameter();
  parameter.distanceMax = distance_max;
  return rimo_encoder::parameterResponse(parameter);
}

struct ExpectedScan {
  std::vector<long> data;
  long timestamp;
  int distance_max;  // of the parameters in force
};

struct DecodeCase {
  const char* name;
  std::vector<Block> blocks;
  std::vector<ExpectedScan> scans;
};
void PrintTo(const DecodeCase& row, std::ostream* out) { *out << row.name; }

// A log of scans with the given echo and time stamps, each scan's readings its own; the
// expected scans beside it.
DecodeCase scans(const char* name, const RangeEcho& echo, const std::vector<long>& stamps,
                 int status, Block first_block) {
  DecodeCase row{name, {std::move(first_block)}, {}};
  for (size_t k = 0; k < stamps.size(); ++k) {
    const std::vector<long> values = readings(valuesOf(echo), static_cast<long>(k));
    row.blocks.push_back(rimo_encoder::scanResponse(echo, stamps[k], values, status));
    row.scans.push_back({byStep(echo, values), stamps[k], 5600});
  }
  return row;
}

std::vector<DecodeCase> decodeCases() {
  const Block laser_on = rimo_encoder::simpleResponse("BM");
  const RangeEcho md = rimo_encoder::rangeEcho("MD", 44, 725, 1, 0);
  std::vector<DecodeCase> rows{
      scans("SingleShot", RangeEcho{}, {1000, 1100, 1200}, 0, laser_on),
      scans("TwoCharacters", rimo_encoder::rangeEcho("GS"), {1000, 1100}, 0, laser_on),
      scans("Grouped", rimo_encoder::rangeEcho("GD", 44, 725, 3), {1000, 1100}, 0, laser_on),
      scans("Continuous", md, {1000, 1100, 1200}, 99, rimo_encoder::acknowledge(md)),
      scans("WrappedTimeStamp", RangeEcho{}, {16777200, 16777215, 5}, 0, laser_on),
      scans("ReadingsFromStepZero", rimo_encoder::rangeEcho("GD", 0, 179), {7, 8}, 0, laser_on),
  };

  DecodeCase change =
      scans("ParameterChangeInTheMiddle", RangeEcho{}, {1000, 1100, 1200}, 0, laser_on);
  change.blocks.insert(change.blocks.begin() + 2, parameterBlock(2000));
  change.scans[1].distance_max = change.scans[2].distance_max = 2000;
  rows.push_back(change);

  // The player stops at an empty block; a tool reads on to the end of the file.
  DecodeCase gap = scans("PastAnEmptyBlock", RangeEcho{}, {1000, 1100}, 0, laser_on);
  gap.blocks.insert(gap.blocks.begin() + 2, Block{});
  rows.push_back(gap);
  return rows;
}

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesWhatTheEncoderPutIn) {
  const DecodeCase& row = GetParam();
  LogFile file(row.blocks);
  LogDecoder log(file.path());
  std::vector<long> data;
  size_t k = 0;
  for (long timestamp = -1; log.next(data, &timestamp); timestamp = -1, ++k) {
    ASSERT_LT(k, row.scans.size()) << "more scans than the log holds";
    const ExpectedScan& expected = row.scans[k];
    const LogFeeder::Scan& scan = log.scan();
    EXPECT_EQ(data, expected.data) << "scan " << k;
    EXPECT_EQ(scan.count, static_cast<int>(expected.data.size())) << "scan " << k;
    EXPECT_EQ(timestamp, expected.timestamp) << "as decoded, scan " << k;
    EXPECT_TRUE(scan.timestamp_usable) << "scan " << k;
    EXPECT_EQ(scan.timestamp, expected.timestamp) << "as recorded, scan " << k;
    EXPECT_EQ(scan.index, static_cast<long>(k));
    EXPECT_EQ(scan.parameter.distanceMax, expected.distance_max) << "scan " << k;
    EXPECT_EQ(log.sensor().maxDistance(), expected.distance_max) << "scan " << k;
    EXPECT_EQ(scan.reception.values, scan.reception.expected_values) << "scan " << k;
  }
  EXPECT_EQ(k, row.scans.size());
  EXPECT_TRUE(log.reader().eof());
}
INSTANTIATE_TEST_SUITE_P(Logs, Decode, testing::ValuesIn(decodeCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Collects what the feeder tells of blocks and damage.
struct Recorder : LogFeeder::Observer {
  struct Seen {
    long number;
    long line;
    Kind kind;
    size_t lines;
  };
  void blockRead(const LogFeeder::Block& block) override {
    blocks.push_back({block.number, block.line, block.kind, block.lines->size()});
  }
  void damageFound(const LogFeeder::Damage& damage) override { damages.push_back(damage); }

  std::vector<Seen> blocks;
  std::vector<LogFeeder::Damage> damages;
};

// Decodes the whole log; the scans' counts.
std::vector<int> decodeAll(const std::string& path, Recorder& recorder) {
  LogDecoder log(path);
  log.setObserver(&recorder);
  std::vector<int> counts;
  std::vector<long> data;
  while (log.next(data)) counts.push_back(log.scan().count);
  return counts;
}

TEST(LogFeeder, TellsEveryBlockWithItsKindAndLine) {
  const RangeEcho md = rimo_encoder::rangeEcho("MD", 44, 725, 1, 0);
  const Block scan = rimo_encoder::scanResponse(RangeEcho{}, 1000, readings(682, 0), 0);
  LogFile file(
      std::vector<Block>{rimo_encoder::simpleResponse("QT"),
                         parameterBlock(4000),
                         rimo_encoder::simpleResponse("BM"),
                         rimo_encoder::acknowledge(md),
                         scan,
                         {"VV", "00P", rimo_encoder::withChecksum("VEND:Velmar").insert(11, ";")},
                         {},
                         scan});
  Recorder recorder;
  EXPECT_EQ(decodeAll(file.path(), recorder), (std::vector<int>{726, 726}));

  const long scan_lines = static_cast<long>(scan.size());
  const std::vector<std::pair<Kind, long>> expected{{Kind::Other, 1},
                                                    {Kind::Parameter, 4},
                                                    {Kind::LaserOn, 15},
                                                    {Kind::Acknowledgement, 18},
                                                    {Kind::Scan, 21},
                                                    {Kind::Other, 22 + scan_lines},
                                                    {Kind::Empty, 26 + scan_lines},
                                                    {Kind::Scan, 27 + scan_lines}};
  ASSERT_EQ(recorder.blocks.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(recorder.blocks[i].number, static_cast<long>(i));
    EXPECT_EQ(recorder.blocks[i].kind, expected[i].first) << "block " << i;
    EXPECT_EQ(recorder.blocks[i].line, expected[i].second) << "block " << i;
  }
  EXPECT_EQ(recorder.blocks[6].lines, 0u);
  // The player stops at the empty block: the scan after it is named as never shown.
  ASSERT_EQ(recorder.damages.size(), 1u);
  EXPECT_EQ(recorder.damages[0].kind, DamageKind::PlaybackStops);
  EXPECT_EQ(recorder.damages[0].block, 7);
  EXPECT_EQ(recorder.damages[0].line, 27 + scan_lines);
  EXPECT_EQ(recorder.damages[0].what, "the player stops at the empty block of line " +
                                          std::to_string(26 + scan_lines) + ", before this scan");
}

TEST(LogFeeder, EmptyBlocksAtTheEndAreNoDamage) {
  const Block scan = rimo_encoder::scanResponse(RangeEcho{}, 1000, readings(682, 0), 0);
  LogFile file(std::vector<Block>{rimo_encoder::simpleResponse("BM"), scan, {}, {}});
  Recorder recorder;
  EXPECT_EQ(decodeAll(file.path(), recorder), (std::vector<int>{726}));
  EXPECT_TRUE(recorder.damages.empty());
}

struct DamageCase {
  const char* name;
  void (*apply)(Block& block);
  DamageKind kind;
  long offset;  // of the reported line from the block's first line
  const char* what;
};
void PrintTo(const DamageCase& row, std::ostream* out) { *out << row.name; }

void breakChecksum(std::string& line) { line.back() = line.back() == '0' ? '1' : '0'; }

const DamageCase kDamages[] = {
    {"WrongStatusChecksum", [](Block& b) { breakChecksum(b[1]); }, DamageKind::ChecksumMismatch, 1,
     "checksum mismatch"},
    {"WrongTimeStampChecksum", [](Block& b) { breakChecksum(b[2]); }, DamageKind::ChecksumMismatch,
     2, "checksum mismatch"},
    {"WrongChecksumOnTheThirdDataLine", [](Block& b) { breakChecksum(b[5]); },
     DamageKind::ChecksumMismatch, 5, "checksum mismatch"},
    // The 0x40 or 0x80 bit flipped: the checksum holds, the character lies beyond the code,
    // and the line is damaged all the same (a reading of 2061 mm would read 2125).
    {"TimeStampBeyondTheCode", [](Block& b) { b[2][0] = static_cast<char>(b[2][0] ^ 0x40); },
     DamageKind::ChecksumMismatch, 2, "checksum mismatch: a character outside the code"},
    {"DataBeyondTheCode", [](Block& b) { b[4][5] = static_cast<char>(b[4][5] ^ 0x40); },
     DamageKind::ChecksumMismatch, 4, "checksum mismatch: a character outside the code"},
    {"DataHighBit", [](Block& b) { b[6][0] = static_cast<char>(b[6][0] ^ 0x80); },
     DamageKind::ChecksumMismatch, 6, "checksum mismatch: a character outside the code"},
    {"StatusBeyondTheCode", [](Block& b) { b[1][1] = static_cast<char>(b[1][1] ^ 0x40); },
     DamageKind::ChecksumMismatch, 1, "checksum mismatch: a character outside the code"},
    // A lone CR splits a line for the handler but not in the file: each damage is named at
    // the line of the file that holds it.
    {"LoneCarriageReturnInTheStatusLine",
     [](Block& b) {
       b[1] += "\r0";
       b.resize(2);
     },
     DamageKind::DamagedTimestamp, 1, "damaged time stamp"},
    // A line of only its checksum holds, but it is no status line.
    {"LoneCarriageReturnBeforeAnInvalidStatus", [](Block& b) { b[0] += "\r0"; },
     DamageKind::ErrorStatus, 0, "invalid status line"},
    {"LoneCarriageReturnBeforeAnErrorStatus",
     [](Block& b) {
       b[0] += "\r" + rimo_encoder::withChecksum("10");
       b.resize(1);
     },
     DamageKind::ErrorStatus, 0, "error status 10"},

    {"EchoOfTheWrongLength", [](Block& b) { b[0].pop_back(); }, DamageKind::InvalidEcho, 0,
     "invalid echo"},
    {"EchoOfAnotherCommand", [](Block& b) { b[0][1] = 'X'; }, DamageKind::InvalidEcho, 0,
     "invalid echo"},
    // The echo carries no checksum: a field that is no number is all that shows a damaged
    // one, here read as far as its digits go, to the same first step 44.
    {"EchoFieldThatIsNoNumber", [](Block& b) { b[0] = "GD044x072501"; }, DamageKind::InvalidEcho, 0,
     "invalid echo: a field is no number"},
    // The echo carries no checksum: one flipped bit makes the grouping 0, which keeps no value.
    {"GroupingZero", [](Block& b) { b[0].back() = '0'; }, DamageKind::InvalidEcho, 0,
     "invalid echo: grouping 0"},
    {"LineEndAfterTheEchoFlipped",
     [](Block& b) {
       b[0] += static_cast<char>('\n' ^ 0x20) + b[1];
       b.erase(b.begin() + 1);
     },
     DamageKind::InvalidEcho, 0, "invalid echo"},
    {"JunkLineAfterTheEcho", [](Block& b) { b.insert(b.begin() + 1, "#"); },
     DamageKind::ChecksumMismatch, 1, "checksum mismatch"},
    {"TruncatedAfterTheStatus", [](Block& b) { b.resize(2); }, DamageKind::Truncated, 0,
     "truncated response: no time-stamp line"},
    {"CutInTheData", [](Block& b) { b.resize(6); }, DamageKind::Truncated, 0,
     "truncated response: 64 of 682 values"},
    {"ErrorStatus",
     [](Block& b) {
       b.resize(2);
       b[1] = rimo_encoder::withChecksum("10");
     },
     DamageKind::ErrorStatus, 1, "error status 10"},
    {"AnExtraDataLine", [](Block& b) { b.push_back(rimo_encoder::withChecksum("0m2")); },
     DamageKind::ExtraValues, 0, "response longer than its echo: 683 of 682 values"},
    // Whole values as asked for, and a character more: longer, not cut short.
    {"ACharacterMore", [](Block& b) { b.push_back(rimo_encoder::withChecksum("0")); },
     DamageKind::ExtraValues, 0,
     "response longer than its echo: 682 of 682 values and 1 character more"},
    // The handler reads a line of more than 80 characters as two: the line after it is
    // still named by its own number in the file.
    {"ALineTheHandlerReadsAsTwo",
     [](Block& b) {
       b[3] = rimo_encoder::withChecksum(std::string(79, '0')) + rimo_encoder::withChecksum("0");
       breakChecksum(b[4]);
     },
     DamageKind::ChecksumMismatch, 4, "checksum mismatch"},
    {"LineTooLong", [](Block& b) { b[4] = std::string(70000, '0'); }, DamageKind::LineTooLong, 4,
     "line too long: cut at 65536 characters"},
};

class Damaged : public testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, IsNamedAtItsLineAndCostsOnlyItself) {
  const DamageCase& row = GetParam();
  std::vector<Block> blocks{rimo_encoder::simpleResponse("BM")};
  for (long k = 0; k < 4; ++k) {
    blocks.push_back(rimo_encoder::scanResponse(RangeEcho{}, 1000 + 100 * k, readings(682, k), 0));
  }
  long line = 1;  // of the damaged block, the third scan
  for (size_t i = 0; i < 3; ++i) line += static_cast<long>(blocks[i].size()) + 1;
  row.apply(blocks[3]);
  LogFile file(blocks);
  Recorder recorder;
  const std::vector<int> counts = decodeAll(file.path(), recorder);

  ASSERT_EQ(counts.size(), 4u);
  for (size_t k : {0u, 1u, 3u}) EXPECT_EQ(counts[k], 726) << "intact scan " << k;
  ASSERT_EQ(recorder.damages.size(), 1u);
  const LogFeeder::Damage& damage = recorder.damages[0];
  EXPECT_EQ(damage.kind, row.kind);
  EXPECT_EQ(damage.block, 3);
  EXPECT_EQ(damage.line, line + row.offset);
  EXPECT_EQ(damage.what, row.what);
}
INSTANTIATE_TEST_SUITE_P(Kinds, Damaged, testing::ValuesIn(kDamages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Damage to the blocks around the scans and to continuous scans, named as that of a
// single-shot scan is: each row changes a log of a laser-on answer (or a continuous
// request's acknowledgement) and four scans, and names the block and line it expects.
struct LogDamageCase {
  const char* name;
  bool continuous;
  void (*apply)(std::vector<Block>& blocks);
  std::size_t block;  // the block named, in the changed log
  long offset;        // of the line named, from that block's first
  DamageKind kind;
  const char* what;
};
void PrintTo(const LogDamageCase& row, std::ostream* out) { *out << row.name; }

// The empty line between two blocks lost: the second joins the first.
void join(std::vector<Block>& blocks, std::size_t first) {
  blocks[first].insert(blocks[first].end(), blocks[first + 1].begin(), blocks[first + 1].end());
  blocks.erase(blocks.begin() + static_cast<long>(first) + 1);
}

Block keyLine(const char* key, const std::string& text) {
  return {key + (":" + text) + ";" + rimo_encoder::checksum(key + (":" + text))};
}

const RangeEcho kStream = rimo_encoder::rangeEcho("MD", 44, 725, 1, 0);

const LogDamageCase kLogDamages[] = {
    // Continuous scans: block 0 acknowledges the request, blocks 1 to 4 are its scans.
    {"ScanWithoutItsStatusLine", true, [](std::vector<Block>& b) { b[2].erase(b[2].begin() + 1); },
     2, 1, DamageKind::ErrorStatus, "invalid status line"},
    {"ScanWithAnErrorStatus", true,
     [](std::vector<Block>& b) {
       b[2] = {b[2][0], rimo_encoder::withChecksum("10")};
     },
     2, 1, DamageKind::ErrorStatus, "error status 10"},
    {"ScanCutAfterItsEcho", true, [](std::vector<Block>& b) { b[4].resize(1); }, 4, 0,
     DamageKind::Truncated, "truncated response: no status line"},
    {"ScanCutInsideItsEcho", true, [](std::vector<Block>& b) { b[4] = {b[4][0].substr(0, 7)}; }, 4,
     0, DamageKind::InvalidEcho, "invalid echo"},
    {"ScanCutInsideItsStatus", true,
     [](std::vector<Block>& b) {
       b[4] = {b[4][0], "9"};
     },
     4, 1, DamageKind::ChecksumMismatch, "checksum mismatch"},
    {"ScanCutAfterItsStatus", true, [](std::vector<Block>& b) { b[4].resize(2); }, 4, 0,
     DamageKind::Truncated, "truncated response: no time-stamp line"},
    {"ScanStatusBeyondTheCode", true, [](std::vector<Block>& b) { b[3][1][0] ^= 0x40; }, 3, 1,
     DamageKind::ChecksumMismatch, "checksum mismatch: a character outside the code"},
    {"AcknowledgementWithAnErrorStatus", true,
     [](std::vector<Block>& b) { b[0][1] = rimo_encoder::withChecksum("10"); }, 0, 1,
     DamageKind::ErrorStatus, "error status 10"},
    {"AcknowledgementStatusChecksum", true, [](std::vector<Block>& b) { b[0][1] = "00Q"; }, 0, 1,
     DamageKind::ChecksumMismatch, "checksum mismatch"},
    // The scan's echo, read where the time stamp should be, fails its checksum.
    {"AcknowledgementJoinedWithTheFirstScan", true, [](std::vector<Block>& b) { join(b, 0); }, 0, 2,
     DamageKind::ChecksumMismatch, "checksum mismatch"},
    {"AcknowledgementWithLinesAfterIt", true,
     [](std::vector<Block>& b) { b[0].push_back(rimo_encoder::withChecksum("0000")); }, 0, 2,
     DamageKind::ExtraLines, "lines after an acknowledgement"},
    // A lone CR in place of the empty line after a scan: the handler ends the response
    // there, and the next scan, left unread in the same block, would be lost unseen. Named
    // at the line that holds the CR, after the 35 lines of a scan (echo, status, time
    // stamp, 32 data lines).
    {"ScanBehindALoneCarriageReturn", false,
     [](std::vector<Block>& b) {
       b[3][0] = "\r" + b[3][0];
       join(b, 2);
     },
     2, 35, DamageKind::ExtraLines, "lines after a complete response"},
    {"AcknowledgementWithALineBehindTwoCarriageReturns", true,
     [](std::vector<Block>& b) { b[0][1] += "\r\r" + rimo_encoder::withChecksum("0000"); }, 0, 1,
     DamageKind::ExtraLines, "lines after an acknowledgement"},
    // A recorded laser-on answer: block 0; the scans are blocks 1 to 4.
    {"LaserOnWithAnErrorStatus", false,
     [](std::vector<Block>& b) { b[0][1] = rimo_encoder::withChecksum("01"); }, 0, 1,
     DamageKind::ErrorStatus, "error status 01"},
    {"LaserOnWithoutItsStatus", false, [](std::vector<Block>& b) { b[0].resize(1); }, 0, 0,
     DamageKind::Truncated, "truncated response: no status line"},
    {"LaserOnStatusChecksum", false, [](std::vector<Block>& b) { b[0][1] = "00Q"; }, 0, 1,
     DamageKind::ChecksumMismatch, "checksum mismatch"},
    {"LaserOnStatusBeyondTheCode", false, [](std::vector<Block>& b) { b[0][1][1] ^= 0x40; }, 0, 1,
     DamageKind::ChecksumMismatch, "checksum mismatch: a character outside the code"},
    {"LaserOnJoinedWithTheFirstScan", false, [](std::vector<Block>& b) { join(b, 0); }, 0, 2,
     DamageKind::ExtraLines, "lines after a complete response"},
    // The sensor's other answers, which no capture reads.
    {"QuitAnswerJoinedWithAScan", false,
     [](std::vector<Block>& b) {
       b.insert(b.begin() + 2, rimo_encoder::simpleResponse("QT"));
       join(b, 2);
     },
     2, 2, DamageKind::ExtraLines, "lines after a complete response"},
    {"VersionLinesJoinedWithAScan", false,
     [](std::vector<Block>& b) {
       Block version = rimo_encoder::simpleResponse("VV");
       version.push_back(keyLine("VEND", "Velmar Systems Co.,Ltd.").front());
       version.push_back(keyLine("FIRM", "1.0.0").front());
       b.insert(b.begin() + 2, version);
       join(b, 2);
     },
     2, 4, DamageKind::ChecksumMismatch, "checksum mismatch"},
    {"TimeStampAnswerChecksum", false,
     [](std::vector<Block>& b) {
       Block time = rimo_encoder::simpleResponse("TM1");
       time.push_back(rimo_encoder::withChecksum("0000"));
       time.back()[2] ^= 0x40;
       b.insert(b.begin() + 2, time);
     },
     2, 2, DamageKind::ChecksumMismatch, "checksum mismatch: a character outside the code"},
    // An echo asking for steps no turn of the sensor has: 0 to 9999 of 1024.
    {"StepsBeyondTheResolution", false,
     [](std::vector<Block>& b) {
       b[2] = rimo_encoder::scanResponse(rimo_encoder::rangeEcho("GD", 0, 9999), 1100,
                                         readings(10000, 1), 0);
     },
     2, 0, DamageKind::InvalidEcho, "invalid echo: step 9999 beyond a turn of 1024 steps"},
    // The resolution is the one in force: 512 steps from the parameter block on.
    {"StepsBeyondTheResolutionInForce", false,
     [](std::vector<Block>& b) {
       lumo::SensorParameter half = rimo_encoder::defaultParameter();
       half.areaResolution = 512;
       half.areaMax = 500;
       half.areaFront = 256;
       b.insert(b.begin() + 4, rimo_encoder::parameterResponse(half));
     },
     5, 0, DamageKind::InvalidEcho, "invalid echo: step 725 beyond a turn of 512 steps"},
};

class DamagedLog : public testing::TestWithParam<LogDamageCase> {};

TEST_P(DamagedLog, IsNamedAtItsLineAndCostsOnlyItself) {
  const LogDamageCase& row = GetParam();
  const RangeEcho echo = row.continuous ? kStream : RangeEcho{};
  std::vector<Block> blocks{row.continuous ? rimo_encoder::acknowledge(kStream)
                                           : rimo_encoder::simpleResponse("BM")};
  for (long k = 0; k < 4; ++k) {
    blocks.push_back(rimo_encoder::scanResponse(echo, 1000 + 100 * k, readings(682, k),
                                                row.continuous ? rimo_encoder::kScanStatus : 0));
  }
  row.apply(blocks);
  long line = 1;
  for (size_t i = 0; i < row.block; ++i) line += static_cast<long>(blocks[i].size()) + 1;
  LogFile file(blocks);
  Recorder recorder;
  const std::vector<int> counts = decodeAll(file.path(), recorder);

  ASSERT_EQ(recorder.damages.size(), 1u);
  const LogFeeder::Damage& damage = recorder.damages[0];
  EXPECT_EQ(damage.kind, row.kind);
  EXPECT_EQ(damage.block, static_cast<long>(row.block));
  EXPECT_EQ(damage.line, line + row.offset);
  EXPECT_EQ(damage.what, row.what);
  ASSERT_FALSE(counts.empty());
  if (row.block + 1 < blocks.size()) {
    EXPECT_EQ(counts.back(), 726) << "the last scan";
  }
}
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedLog, testing::ValuesIn(kLogDamages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LogFeeder, AScanTheCaptureNeverReadIsNamed) {
  // The laser is already on at the second "BM": its canned answer is read in place of the
  // scan that follows, as the player does.
  const Block scan = rimo_encoder::scanResponse(RangeEcho{}, 1000, readings(682, 0), 0);
  LogFile file(std::vector<Block>{rimo_encoder::simpleResponse("BM"), scan,
                                  rimo_encoder::simpleResponse("BM"), scan, scan});
  Recorder recorder;
  EXPECT_EQ(decodeAll(file.path(), recorder), (std::vector<int>{726, 0, 726}));
  ASSERT_EQ(recorder.damages.size(), 1u);
  EXPECT_EQ(recorder.damages[0].kind, DamageKind::NotReached);
  EXPECT_EQ(recorder.damages[0].line, 1 + 3 + static_cast<long>(scan.size()) + 1 + 3);
}

// A parameter block the controller refuses leaves the parameters as they were; one it takes
// although a line fails its checksum gives the values as recorded. Either is named, at the
// block's first line or at the failing one. The block narrows the limits to 2000 mm.
struct ParameterDamage {
  const char* name;
  std::size_t line;  // replaced, in the block, from 0 (the echo)
  std::string replacement;
  int distance_max;  // in force afterwards
  DamageKind kind;
  long named_line;  // in the block
  std::string what;
};
void PrintTo(const ParameterDamage& row, std::ostream* out) { *out << row.name; }

const std::string kTakenAsRecorded = "checksum mismatch: the parameters were taken as recorded";
const ParameterDamage kParameterDamages[] = {
    {"Refused", 1, "01Q", 5600, DamageKind::BadParameters, 0,
     "parameter response rejected: PP fail."},
    // A flipped bit in the echo: no parameter block any more, and no answer the sensor gives.
    {"EchoFlipped", 0, "PQ", 5600, DamageKind::InvalidEcho, 0, "unknown response"},
    {"StatusChecksum", 1, "00Q", 2000, DamageKind::ChecksumMismatch, 1, kTakenAsRecorded},
    {"ValueChecksum", 4, "DMAX:3000;X", 3000, DamageKind::ChecksumMismatch, 4, kTakenAsRecorded},
    {"FlippedDigit", 4, "DMAX:3100;W", 3100, DamageKind::ChecksumMismatch, 4, kTakenAsRecorded},
    // A value that is no number is refused: the parameters in force stay.
    {"NoSemicolon", 4, "DMAX:3000W", 5600, DamageKind::BadParameters, 4,
     "parameter response rejected: Invalid PP response: DMAX is no number."},
    {"DigitBit40", 4, "DMAX:s000;_", 5600, DamageKind::BadParameters, 4,
     "parameter response rejected: Invalid PP response: DMAX is no number."},
    {"KeyBit40", 4, std::string("\x04MAX:2000;") + rimo_encoder::checksum("DMAX:2000"), 2000,
     DamageKind::ChecksumMismatch, 4, kTakenAsRecorded},
    // Parameters no sensor sends, each with a checksum that holds.
    {"ResolutionZero", 5, "ARES:0;" + std::string(1, rimo_encoder::checksum("ARES:0")), 5600,
     DamageKind::BadParameters, 0,
     "parameter response rejected: implausible parameters: ARES 0 steps in a turn."},
    {"LimitsCross", 3, "DMIN:3000;" + std::string(1, rimo_encoder::checksum("DMIN:3000")), 5600,
     DamageKind::BadParameters, 0,
     "parameter response rejected: implausible parameters: DMIN 3000 not below DMAX 2000."},
    {"NegativeMinimum", 3, "DMIN:-5;" + std::string(1, rimo_encoder::checksum("DMIN:-5")), 5600,
     DamageKind::BadParameters, 3,
     "parameter response rejected: implausible parameters: DMIN -5 is negative."},
};

class ParameterBlock : public testing::TestWithParam<ParameterDamage> {};

TEST_P(ParameterBlock, DamageIsNamedAtItsLine) {
  const ParameterDamage& row = GetParam();
  Block damaged = parameterBlock(2000);
  damaged[row.line] = row.replacement;
  LogFile file(
      std::vector<Block>{rimo_encoder::simpleResponse("BM"), damaged,
                         rimo_encoder::scanResponse(RangeEcho{}, 1000, readings(682, 0), 0)});
  Recorder recorder;
  LogDecoder log(file.path());
  log.setObserver(&recorder);
  std::vector<long> data;
  ASSERT_TRUE(log.next(data));
  EXPECT_EQ(log.scan().parameter.distanceMax, row.distance_max);
  ASSERT_EQ(recorder.damages.size(), 1u);
  EXPECT_EQ(recorder.damages[0].kind, row.kind);
  EXPECT_EQ(recorder.damages[0].block, 1);
  EXPECT_EQ(recorder.damages[0].line, 4 + row.named_line);
  EXPECT_EQ(recorder.damages[0].what, row.what);
}
INSTANTIATE_TEST_SUITE_P(Damage, ParameterBlock, testing::ValuesIn(kParameterDamages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LogFeeder, ABlockBeyondTheReadersBoundIsNamedWhereItsLinesWereDropped) {
  std::string text = "BM\n00P\n\nQT\n";
  constexpr int kLines = 100000;
  for (int i = 0; i < kLines; ++i) text += "00P\n";
  text += "\n" + [] {
    std::string scan;
    for (const std::string& line : rimo_encoder::scanResponse(RangeEcho{}, 5, readings(682, 0), 0))
      scan += line + "\n";
    return scan;
  }();
  LogFile file(text);
  Recorder recorder;
  EXPECT_EQ(decodeAll(file.path(), recorder), std::vector<int>{726});
  ASSERT_EQ(recorder.damages.size(), 1u);
  const LogFeeder::Damage& damage = recorder.damages[0];
  EXPECT_EQ(damage.kind, DamageKind::BlockTooLong);
  EXPECT_EQ(damage.block, 1);
  const long kept = damage.line - 4;
  EXPECT_GT(kept, 1000);
  EXPECT_EQ(damage.what, "block too long: " + std::to_string(kLines + 1 - kept) + " lines dropped");
}

// The feeder's pacing rule, as the player's engine and the tools' time ranges use it: a
// block whose time-stamp line is anything but four code characters and their checksum
// recorded no time.
struct StampLineCase {
  const char* name;
  Block block;
  int expected;  // kNoTime when the block recorded no time
};
void PrintTo(const StampLineCase& row, std::ostream* out) { *out << row.name; }

constexpr int kNoTime = 777;

class StampLine : public ::testing::TestWithParam<StampLineCase> {};

TEST_P(StampLine, IsFourCodeCharactersAndTheirChecksum) {
  EXPECT_EQ(LogFeeder::timestampOf(GetParam().block, kNoTime), GetParam().expected);
}

std::vector<StampLineCase> stampLineCases() {
  const std::string intact = rimo_encoder::withChecksum("0;o<");
  const RangeEcho echo;
  const Block scan = rimo_encoder::scanResponse(
      echo, 1000, std::vector<long>(static_cast<std::size_t>(valuesOf(echo)), 900));
  Block line_end_flipped = scan;  // the LF after the echo turned into another byte
  line_end_flipped[0] += static_cast<char>('\n' ^ 0x20) + line_end_flipped[1];
  line_end_flipped.erase(line_end_flipped.begin() + 1);
  Block junk_after_echo = scan;
  junk_after_echo.insert(junk_after_echo.begin() + 1, "#");
  return {
      {"Intact", {"GD0044072501", "00P", intact}, (0x0b << 12) | (0x3f << 6) | 0x0c},
      {"Highest", {"GD0044072501", "00P", rimo_encoder::withChecksum("oooo")}, 16777215},
      {"Letters",
       {"GD0044072501", "99b", rimo_encoder::withChecksum("0Ab0")},
       (0x11 << 12) | (0x32 << 6)},
      {"FailsItsChecksum", {"GD0044072501", "00P", "0;o<G"}, kNoTime},
      // The 0x40 bit flipped: the checksum still passes, the character lies beyond the code.
      {"BeyondTheCode", {"GD0044072501", "00P", "p;o<" + intact.substr(4)}, kNoTime},
      {"BelowTheCode", {"GD0044072501", "00P", rimo_encoder::withChecksum("0;\x1fo")}, kNoTime},
      {"TooShort", {"GD0044072501", "00P", rimo_encoder::withChecksum("0;o")}, kNoTime},
      {"TwoCharacters", {"GD0044072501", "99b", "0?"}, kNoTime},
      {"AStatusLineInItsPlace", {"GD0044072501", "00P", "99b"}, kNoTime},
      {"TooLong", {"GD0044072501", "00P", rimo_encoder::withChecksum("0;o<0")}, kNoTime},
      {"TwoLines", {"GD0044072501", "99b"}, kNoTime},
      {"TwoLinesAcknowledged", {"GD0044072501", "00P"}, kNoTime},
      {"FirstDataLineAfterAFlippedLineEnd", line_end_flipped, kNoTime},
      {"StatusLineAfterAJunkLine", junk_after_echo, kNoTime},
  };
}
INSTANTIATE_TEST_SUITE_P(Cases, StampLine, ::testing::ValuesIn(stampLineCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
