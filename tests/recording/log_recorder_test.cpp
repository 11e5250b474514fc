// The log a recording writes: complete responses as blocks, beginning with the sensor's
// parameters, nothing before the start or after the stop or the scan limit, and the file
// in place only once finished.

#include "recording/log_recorder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "encoder/rimo_encoder.h"
#include "file_size_limit.h"
#include "scratch_folder.h"

namespace {

using rimo_recording::LogRecorder;
using rimo_recording::Response;

// A file that cannot be opened reads as an empty string, not as an error, so a missing log shows
// up in a comparison as missing text.
std::string read(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// The timestamp also sets the distances: scan(100) holds 682 readings of 1100. Scans with
// different stamps therefore differ in their data too, and a lost, doubled or swapped one shows in
// the comparison. The size limits further down take the size of scan(0) for the other scans, so
// small stamps must encode to the same length.
Response scan(long timestamp) {
  return rimo_encoder::scanResponse(rimo_encoder::rangeEcho("MD"), timestamp,
                                    std::vector<long>(682, 1000 + timestamp));
}

// Only distanceMax differs from the defaults, enough to tell two answers apart: 4000 and 5000
// stand for an older and a newer reading.
Response parameters(int distance_max) {
  lumo::SensorParameter parameter = rimo_encoder::defaultParameter();
  parameter.distanceMax = distance_max;
  return rimo_encoder::parameterResponse(parameter);
}

// Builds the expected text independently of the recorder: a line feed after each line, then an
// empty line that closes the response. {"BM", "00P"} becomes "BM\n00P\n\n".
std::string block(const Response& response) {
  std::string text;
  for (const std::string& line : response) text += line + "\n";
  return text + "\n";
}

// Waits until condition holds; a bound, not a timing.
bool eventually(const std::function<bool()>& condition) {
  // The steady clock keeps a change of the system time from shortening or stretching the bound.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    // The deadline is looked at only after the condition failed, so a condition that comes true
    // during the last sleep still counts.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The order of the members matters. log_ is built from folder_, so folder_ must come first, and
// recorder_, declared last, is destroyed first, while folder_ still exists.
class Recorder : public testing::Test {
 protected:
  // The names in the folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order; without the sort, comparing with a fixed list could
    // fail by chance.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The file a recording is written to before it is finished.
  std::string partial() const {
    // Gives the first match in sorted order, or an empty string if no such file is there. Callers
    // that poll must ask again each time, since the file may appear or be renamed between two
    // looks.
    for (const std::string& name : entries()) {
      if (name.find(".partial-") != std::string::npos) return folder_.file(name);
    }
    return std::string();
  }

  ScratchFolder folder_{"log-recorder"};
  std::string log_ = folder_.file("out.log");
  LogRecorder recorder_;
};

// Parameters that come before the start are remembered and open the log, while a scan from before
// the start is only counted. Hence the two counts differ: scans 1, 100, 200 and 300 are received,
// but only 100 and 200 are written.
TEST_F(Recorder, WritesTheParametersFirstThenWhatCompletesWhileRecording) {
  recorder_.responseReceived(parameters(4000));
  recorder_.responseReceived(parameters(5000));  // read again: the newest counts
  recorder_.responseReceived(scan(1));           // before the start: not written
  ASSERT_TRUE(recorder_.begin(log_, false)) << recorder_.what();
  EXPECT_TRUE(recorder_.recording());
  // An acknowledgement has the echo of a scan request but carries no scan: it belongs in the log
  // and must not raise the scan count.
  const Response ack = rimo_encoder::acknowledge(rimo_encoder::rangeEcho("MD"));
  recorder_.responseReceived(ack);
  recorder_.responseReceived(scan(100));
  recorder_.responseReceived(scan(200));
  recorder_.stop();
  recorder_.responseReceived(scan(300));  // after the stop
  // stop() ends what the log takes in, but the file gets its final name only in finish(), so this
  // check has to stand between the two.
  EXPECT_FALSE(std::filesystem::exists(log_)) << "only a finished log is in place";
  ASSERT_TRUE(recorder_.finish()) << recorder_.what();
  EXPECT_EQ(read(log_), block(parameters(5000)) + block(ack) + block(scan(100)) + block(scan(200)));
  EXPECT_EQ(recorder_.scansWritten(), 2);
  EXPECT_EQ(recorder_.scansReceived(), 4);
  EXPECT_EQ(recorder_.bytesWritten(), read(log_).size());
}

// A crash loses nothing that was complete: every response is on the disk as it comes, a
// whole block each, long before the recording ends.
TEST_F(Recorder, WritesEachResponseAsItComes) {
  recorder_.responseReceived(parameters(5000));
  ASSERT_TRUE(recorder_.begin(log_, false)) << recorder_.what();
  std::string expected = block(parameters(5000));
  for (long stamp = 100; stamp <= 300; stamp += 100) {
    recorder_.responseReceived(scan(stamp));
    expected += block(scan(stamp));
    // The text is polled because the return of responseReceived() does not mean that the bytes are
    // in the file yet. The next scan is fed only once this one can be read, so a writer that held
    // blocks back until the end would run into the bound.
    ASSERT_TRUE(eventually([&] { return read(partial()) == expected; }))
        << "scan " << stamp << " still not in " << partial();
  }
  EXPECT_EQ(recorder_.bytesWritten(), expected.size());
  EXPECT_EQ(recorder_.scansWritten(), 3);
  ASSERT_TRUE(recorder_.finish()) << recorder_.what();
  EXPECT_EQ(read(log_), expected);
}

// A full disk ends the recording at once, and keeps what was complete under the log's name.
TEST_F(Recorder, AFullDiskKeepsTheCompleteResponsesUnderTheLogsName) {
  // Atomic, so that the callback may run on another thread than the one that reads the count.
  std::atomic<int> told{0};
  recorder_.onFailure([&] { ++told; });
  recorder_.responseReceived(parameters(5000));
  const std::size_t scan_size = block(scan(0)).size();
  // Room for the parameters and five and a half scans: the sixth scan is cut in its middle. The
  // half block must be gone from the kept log, which ends after scan(4).
  const std::size_t limit = block(parameters(5000)).size() + 5 * scan_size + scan_size / 2;
  {
    // The limit lasts as long as this object, so the wait for the failure has to stay inside the
    // block.
    const FileSizeLimit full(limit);
    ASSERT_TRUE(recorder_.begin(log_, false)) << recorder_.what();
    for (long stamp = 0; stamp < 8; ++stamp) recorder_.responseReceived(scan(stamp));
    ASSERT_TRUE(eventually([&] { return recorder_.failed(); })) << "the disk never filled";
  }
  EXPECT_FALSE(recorder_.recording());
  // Scans that come after the failure must not report it again.
  EXPECT_EQ(told, 1);
  EXPECT_EQ(recorder_.failure(), log_ + ": cannot be written: File too large; " + log_ +
                                     " keeps the 5 scans written before");
  EXPECT_FALSE(recorder_.finish());
  // finish() returns false although a log was kept; what() then repeats the reason, and logs()
  // names the file that remains.
  EXPECT_EQ(recorder_.what(), recorder_.failure());
  std::string expected = block(parameters(5000));
  for (long stamp = 0; stamp < 5; ++stamp) expected += block(scan(stamp));
  EXPECT_EQ(read(log_), expected);
  EXPECT_EQ(recorder_.scansWritten(), 5);
  EXPECT_EQ(recorder_.logs(), std::vector<std::string>{log_});
  EXPECT_EQ(entries(), std::vector<std::string>{"out.log"}) << "nothing else stays behind";
}

// A disk that falls far behind stops the recording, and what was accepted before still
// reaches it: the responses waiting for the writer are written and kept under the log's name.
TEST_F(Recorder, ADiskFarBehindStopsTheRecordingAndKeepsWhatCameBefore) {
  std::atomic<int> told{0};
  recorder_.onFailure([&] { ++told; });
  recorder_.responseReceived(parameters(5000));
  // The bound is in bytes, here three scans' worth of waiting text.
  recorder_.setMostWaiting(3 * block(scan(0)).size());
  ASSERT_TRUE(recorder_.begin(log_, false)) << recorder_.what();
  // Faster than a writer woken for each response takes them, so that some wait at once.
  long accepted = 0;
  // The upper bound only keeps the loop from running forever if the writer keeps up; normally the
  // failure ends it.
  for (long stamp = 0; stamp < 1000000 && !recorder_.failed(); ++stamp) {
    recorder_.responseReceived(scan(stamp));
    // The scan whose arrival brings the failure is not accepted, so the count moves on only if the
    // recorder is still well afterwards. If scan(7) is the one too many, accepted stays 7, for
    // scans 0 to 6.
    if (!recorder_.failed()) accepted = stamp + 1;
  }
  ASSERT_TRUE(recorder_.failed()) << "the writer always kept up";
  EXPECT_FALSE(recorder_.recording());
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(recorder_.finish());
  std::string expected = block(parameters(5000));
  for (long stamp = 0; stamp < accepted; ++stamp) expected += block(scan(stamp));
  // Nothing accepted may be missing and nothing refused may appear, so the text must match to the
  // byte, not just in its number of scans.
  EXPECT_EQ(read(log_), expected);
  EXPECT_EQ(recorder_.scansWritten(), accepted);
  EXPECT_EQ(recorder_.failure(), log_ +
                                     ": the disk takes the log more slowly than it comes; the "
                                     "recording stopped; " +
                                     log_ + " keeps the " + std::to_string(accepted) +
                                     " scans written before");
  EXPECT_EQ(recorder_.what(), recorder_.failure());
}

// Ten bytes do not hold even the parameters, so the first block is already cut. With no complete
// response to keep, neither a log nor a partial file may remain, and the message says so instead
// of counting scans.
TEST_F(Recorder, ADiskFullBeforeAnythingWasCompleteLeavesNothing) {
  recorder_.responseReceived(parameters(5000));
  {
    const FileSizeLimit full(10);
    ASSERT_TRUE(recorder_.begin(log_, false)) << recorder_.what();
    // No scan is fed: the parameters written at the start are enough to meet the limit.
    ASSERT_TRUE(eventually([&] { return recorder_.failed(); }));
  }
  EXPECT_EQ(recorder_.failure(),
            log_ + ": cannot be written: File too large; nothing of " + log_ + " reached the disk");
  EXPECT_FALSE(recorder_.finish());
  EXPECT_TRUE(entries().empty());
}

// The path given to begin() no longer exists when finish() puts the log in place. The log must end
// up in the folder under its new name, and logs() must report that path, not the one asked for.
TEST_F(Recorder, AFolderRenamedWhileRecordingKeepsTheLog) {
  std::filesystem::create_directory(folder_.path() / "today");
  const std::string log = folder_.file("today/out.log");
  ASSERT_TRUE(recorder_.begin(log, false)) << recorder_.what();
  recorder_.responseReceived(scan(100));
  std::filesystem::rename(folder_.path() / "today", folder_.path() / "monday");
  ASSERT_TRUE(recorder_.finish()) << recorder_.what();
  // logs() reports the resolved path here, so symbolic links in the scratch folder's own path have
  // to be resolved before comparing.
  const std::string moved = std::filesystem::canonical(folder_.path()).string() + "/monday/out.log";
  EXPECT_EQ(recorder_.logs(), std::vector<std::string>{moved});
  EXPECT_EQ(read(moved), block(scan(100)));
}

struct PartNameCase {
  const char* name;
  std::string path;
  int number;
  std::string part;
};
// GoogleTest finds this overload by its argument type and prints the row's name instead of its raw
// bytes when a case fails.
void PrintTo(const PartNameCase& row, std::ostream* out) { *out << row.name; }

class PartNames : public testing::TestWithParam<PartNameCase> {};

TEST_P(PartNames, CarryTheirNumberBeforeTheSuffix) {
  EXPECT_EQ(LogRecorder::partName(GetParam().path, GetParam().number), GetParam().part);
}

// The number is padded to at least four digits and goes before the last suffix of the file name. A
// dot in a folder, as in "day.1", is no suffix, and 12345 keeps its five digits rather than being
// cut.
INSTANTIATE_TEST_SUITE_P(
    Rows, PartNames,
    testing::Values(PartNameCase{"Suffix", "drive.log", 1, "drive-0001.log"},
                    PartNameCase{"Folder", "/data/day.1/drive.log", 12,
                                 "/data/day.1/drive-0012.log"},
                    PartNameCase{"NoSuffix", "drive", 3, "drive-0003"},
                    PartNameCase{"TwoSuffixes", "drive.log.txt", 2, "drive.log-0002.txt"},
                    PartNameCase{"PastFourDigits", "drive.log", 12345, "drive-12345.log"}),
    [](const testing::TestParamInfo<PartNameCase>& row) { return row.param.name; });

// Each part of a split recording is a complete log: the parameters in force, then its
// scans, and at least one scan however small the limit.
struct SplitCase {
  const char* name;
  int size_in_scans;  // the size limit: the parameters and this many scans; 0 none
  double seconds;
  // The counts must add up to 7, the number of scans the test feeds.
  std::vector<int> scans_per_part;
};
void PrintTo(const SplitCase& row, std::ostream* out) { *out << row.name; }

// Recorder is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Splits : public Recorder, public testing::WithParamInterface<SplitCase> {};

TEST_P(Splits, EachPartIsACompleteLog) {
  const SplitCase& row = GetParam();
  rimo_recording::LogSplit split;
  split.seconds = row.seconds;
  const std::size_t head = block(parameters(5000)).size();
  // A part may reach the limit exactly. With size_in_scans 3, the parameters and three scans just
  // fit and the fourth scan opens the next part, so seven scans split into 3, 3 and 1.
  if (row.size_in_scans > 0) split.bytes = head + row.size_in_scans * block(scan(0)).size();
  recorder_.responseReceived(parameters(5000));
  ASSERT_TRUE(recorder_.open(log_, false, split)) << recorder_.what();
  ASSERT_TRUE(recorder_.start()) << recorder_.what();
  for (long stamp = 0; stamp < 7; ++stamp) {
    recorder_.responseReceived(scan(stamp));
    // Longer than the shortest part, however fast the scans come.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(recorder_.finish()) << recorder_.what();
  std::vector<std::string> names;
  // Runs on across the parts, so a scan lost or written twice at a boundary shifts what the later
  // parts are expected to hold.
  long stamp = 0;
  for (size_t part = 0; part < row.scans_per_part.size(); ++part) {
    // Part numbers start at 1, and without a split the log keeps its plain name.
    const std::string name =
        split.active() ? LogRecorder::partName(log_, static_cast<int>(part) + 1) : log_;
    names.push_back(name);
    std::string expected = block(parameters(5000));
    for (int k = 0; k < row.scans_per_part[part]; ++k) expected += block(scan(stamp++));
    EXPECT_EQ(read(name), expected) << name;
  }
  EXPECT_EQ(recorder_.logs(), names);
  EXPECT_EQ(entries().size(), row.scans_per_part.size()) << "nothing else stays behind";
  EXPECT_EQ(recorder_.scansWritten(), 7);
}

INSTANTIATE_TEST_SUITE_P(Rows, Splits,
                         testing::Values(SplitCase{"BySize", 3, 0, {3, 3, 1}},
                                         SplitCase{"ByDuration", 0, 0.001, {1, 1, 1, 1, 1, 1, 1}},
                                         SplitCase{"NoSplit", 0, 0, {7}}),
                         [](const testing::TestParamInfo<SplitCase>& row) {
                           return row.param.name;
                         });

// A limit of 100 bytes is less than one scan, so a part takes a single scan and the next scan
// opens a new one. Other responses do not open a part: the new parameters still go into the
// second, which began with the old ones, and only the third begins with them.
TEST_F(Recorder, ANewPartBeginsWithTheParametersInForce) {
  recorder_.responseReceived(parameters(5000));
  ASSERT_TRUE(recorder_.open(log_, false, rimo_recording::LogSplit{100, 0}));
  ASSERT_TRUE(recorder_.start());
  recorder_.responseReceived(scan(0));
  recorder_.responseReceived(scan(1));
  recorder_.responseReceived(parameters(4000));  // asked again: the limits changed
  recorder_.responseReceived(scan(2));
  ASSERT_TRUE(recorder_.finish()) << recorder_.what();
  EXPECT_EQ(read(LogRecorder::partName(log_, 1)), block(parameters(5000)) + block(scan(0)));
  EXPECT_EQ(read(LogRecorder::partName(log_, 2)),
            block(parameters(5000)) + block(scan(1)) + block(parameters(4000)));
  EXPECT_EQ(read(LogRecorder::partName(log_, 3)), block(parameters(4000)) + block(scan(2)));
}

TEST_F(Recorder, APartThatMayNotBeReplacedEndsTheRecordingAfterThePartsBefore) {
  // This is the name the third part would get. The clash is met only when scan(2) needs that part,
  // so opening and starting succeed, scans 0 and 1 stay in their parts, and scans 2 and 3 are not
  // written.
  const std::string third = folder_.write("out-0003.log", "an earlier log\n");
  ASSERT_TRUE(recorder_.open(log_, false, rimo_recording::LogSplit{100, 0}));
  ASSERT_TRUE(recorder_.start());
  for (long stamp = 0; stamp < 4; ++stamp) recorder_.responseReceived(scan(stamp));
  ASSERT_TRUE(eventually([&] { return recorder_.failed(); }));
  EXPECT_EQ(recorder_.failure(), third +
                                     ": already exists (--force replaces it); the recording "
                                     "ended with " +
                                     LogRecorder::partName(log_, 2));
  EXPECT_FALSE(recorder_.finish());
  EXPECT_EQ(read(third), "an earlier log\n");
  EXPECT_EQ(read(LogRecorder::partName(log_, 2)), block(scan(1)));
  EXPECT_EQ(recorder_.scansWritten(), 2);
}

// The refusal echoes "PP" as a real answer does, but its status is not a success. It must not take
// the place of the parameters remembered, or the log would begin with a block that holds none.
TEST_F(Recorder, ARefusedParameterAnswerKeepsTheParameters) {
  recorder_.responseReceived(parameters(5000));
  recorder_.responseReceived({"PP", "0E?"});  // asked in time-stamp mode
  ASSERT_TRUE(recorder_.begin(log_, false));
  ASSERT_TRUE(recorder_.finish());
  EXPECT_EQ(read(log_), block(parameters(5000)));
}

// Only scans count towards the limit, so the "BM" answer is written without using any of it. The
// second scan is still written and ends the recording without a call to stop(); finish() then
// succeeds as usual.
TEST_F(Recorder, StopsWritingAtTheScanLimit) {
  recorder_.setScanLimit(2);
  ASSERT_TRUE(recorder_.begin(log_, false));
  recorder_.responseReceived({"BM", "00P"});
  recorder_.responseReceived(scan(100));
  EXPECT_FALSE(recorder_.full());
  recorder_.responseReceived(scan(200));
  EXPECT_TRUE(recorder_.full());
  EXPECT_FALSE(recorder_.recording());
  recorder_.responseReceived(scan(300));
  ASSERT_TRUE(recorder_.finish());
  EXPECT_EQ(read(log_), block({"BM", "00P"}) + block(scan(100)) + block(scan(200)));
}

// A refused begin() leaves the earlier file untouched and nothing to finish, yet the same recorder
// can begin again once replacing is allowed.
TEST_F(Recorder, AnExistingLogIsReplacedOnlyWhenAsked) {
  const std::string earlier = folder_.write("out.log", "an earlier log\n");
  EXPECT_FALSE(recorder_.begin(earlier, false));
  EXPECT_NE(recorder_.what().find("already exists"), std::string::npos) << recorder_.what();
  EXPECT_FALSE(recorder_.finish());
  EXPECT_EQ(read(earlier), "an earlier log\n");
  ASSERT_TRUE(recorder_.begin(earlier, true)) << recorder_.what();
  recorder_.responseReceived(scan(100));
  ASSERT_TRUE(recorder_.finish());
  EXPECT_EQ(read(earlier), block(scan(100)));
}

// Covers both ways to give up a recording: destroying the recorder and calling discard(). The
// second begin() may not replace a file, so it would also fail if the first recorder had left a
// log in place.
TEST_F(Recorder, ADiscardedRecordingLeavesNothing) {
  {
    LogRecorder recorder;
    ASSERT_TRUE(recorder.begin(log_, false));
    recorder.responseReceived(scan(100));
  }  // never finished
  ASSERT_TRUE(recorder_.begin(log_, false));
  recorder_.responseReceived(scan(100));
  recorder_.discard();
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

struct ScanCase {
  const char* name;
  Response response;
  bool scan;
};
void PrintTo(const ScanCase& row, std::ostream* out) { *out << row.name; }

class ScanCases : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanCases, TellScansFromOtherResponses) {
  EXPECT_EQ(LogRecorder::isScan(GetParam().response), GetParam().scan);
}

// The echo alone does not decide: the acknowledgement of "MD" and a "GD" refused with status 03
// both begin like scans but carry no measurement.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScanCases,
    testing::Values(
        ScanCase{"SingleShot",
                 rimo_encoder::scanResponse(rimo_encoder::rangeEcho("GD"), 5, {1, 2}, 0), true},
        ScanCase{"Continuous", scan(5), true},
        ScanCase{"Acknowledgement", rimo_encoder::acknowledge(rimo_encoder::rangeEcho("MD")),
                 false},
        ScanCase{"RefusedSingleShot", {"GD0044072501", "03R", "0000P"}, false},
        ScanCase{"LaserOn", {"BM", "00P"}, false}, ScanCase{"Parameters", parameters(5000), false}),
    [](const testing::TestParamInfo<ScanCase>& row) { return row.param.name; });

// Responses come on the capture thread while the owner starts and stops recordings.
TEST_F(Recorder, TakesResponsesFromAnotherThreadWhileRecordingsStartAndEnd) {
  std::atomic<bool> done{false};
  // Keeps feeding between finish() and the next begin() too, so responses also meet the recorder
  // while it starts, ends or is idle.
  std::thread receiver([&] {
    long stamp = 0;
    while (!done) recorder_.responseReceived(scan(stamp++ % 1000));
  });
  for (int round = 0; round < 20; ++round) {
    // From the second round on, the log of the round before is in the way, so replacing must be
    // allowed.
    ASSERT_TRUE(recorder_.begin(log_, true)) << recorder_.what();
    // Each recording takes something, however busy the machine: a few scans at least.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (recorder_.scansWritten() < 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(recorder_.scansWritten(), 3) << "round " << round << ": no scan came in 10 s";
    ASSERT_TRUE(recorder_.finish()) << recorder_.what();
  }
  // Has to be set before the join, since the receiver loops until it sees it.
  done = true;
  receiver.join();
  const std::string text = read(log_);
  // With fewer than two characters the subtraction below would wrap around and substr() would
  // throw.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "ends on a whole block";
  // Each round replaced the log, so the byte count has to be that of the last recording alone, not
  // a sum over the rounds.
  EXPECT_EQ(static_cast<long>(text.size()), static_cast<long>(recorder_.bytesWritten()));
}

}  // namespace
