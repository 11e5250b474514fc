// The log a recording writes: complete responses as blocks, beginning with the sensor's
// parameters, nothing before the start or after the stop or the scan limit, and the file
// in place only once finished.

#include "recording/log_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "encoder/rimo_encoder.h"
#include "scratch_folder.h"

namespace {

using rimo_recording::LogRecorder;
using rimo_recording::Response;

// These tests drive a log recorder with hand-made responses and compare the file it leaves, byte
// for byte, with the text expected. Small helpers build the responses and spell out the same
// blocks the log should hold, so an expected log is a sum of blocks in the order received. A
// recording runs from begin through the responses to finish, which puts the file in place, or to
// discard, which leaves none. The last test feeds the recorder from a second thread while
// recordings start and end.
std::string read(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// Every reading depends on the stamp, so scans with different stamps give different blocks:
// scan(100) reads 1100 at all 682 steps.
Response scan(long timestamp) {
  return rimo_encoder::scanResponse(rimo_encoder::rangeEcho("MD"), timestamp,
                                    std::vector<long>(682, 1000 + timestamp));
}

Response parameters(int distance_max) {
  lumo::SensorParameter parameter = rimo_encoder::defaultParameter();
  parameter.distanceMax = distance_max;
  return rimo_encoder::parameterResponse(parameter);
}

// Each line gets a line feed and an empty line closes the block, so {"BM", "00P"} becomes
// "BM\n00P\n\n".
std::string block(const Response& response) {
  std::string text;
  for (const std::string& line : response) text += line + "\n";
  return text + "\n";
}

class Recorder : public testing::Test {
 protected:
  ScratchFolder folder_{"log-recorder"};
  // Built from folder_, so it must stay declared after it; recorder_, declared last, is destroyed
  // before the folder.
  std::string log_ = folder_.file("out.log");
  LogRecorder recorder_;
};

TEST_F(Recorder, WritesTheParametersFirstThenWhatCompletesWhileRecording) {
  recorder_.responseReceived(parameters(4000));
  recorder_.responseReceived(parameters(5000));  // read again: the newest counts
  recorder_.responseReceived(scan(1));           // before the start: not written
  ASSERT_TRUE(recorder_.begin(log_, false)) << recorder_.what();
  EXPECT_TRUE(recorder_.recording());
  const Response ack = rimo_encoder::acknowledge(rimo_encoder::rangeEcho("MD"));
  recorder_.responseReceived(ack);
  recorder_.responseReceived(scan(100));
  recorder_.responseReceived(scan(200));
  recorder_.stop();
  recorder_.responseReceived(scan(300));  // after the stop
  EXPECT_FALSE(std::filesystem::exists(log_)) << "only a finished log is in place";
  ASSERT_TRUE(recorder_.finish()) << recorder_.what();
  EXPECT_EQ(read(log_), block(parameters(5000)) + block(ack) + block(scan(100)) + block(scan(200)));
  // The acknowledgement is written as a block but is not counted as a scan.
  EXPECT_EQ(recorder_.scansWritten(), 2);
  // Counts scans whether or not they are written: stamps 1, 100, 200 and 300.
  EXPECT_EQ(recorder_.scansReceived(), 4);
  EXPECT_EQ(recorder_.bytesWritten(), read(log_).size());
}

TEST_F(Recorder, ARefusedParameterAnswerKeepsTheParameters) {
  recorder_.responseReceived(parameters(5000));
  // It has the same "PP" echo as a good answer, so the echo alone must not replace the parameters
  // held.
  recorder_.responseReceived({"PP", "0E?"});  // asked in time-stamp mode
  ASSERT_TRUE(recorder_.begin(log_, false));
  ASSERT_TRUE(recorder_.finish());
  EXPECT_EQ(read(log_), block(parameters(5000)));
}

TEST_F(Recorder, StopsWritingAtTheScanLimit) {
  recorder_.setScanLimit(2);
  ASSERT_TRUE(recorder_.begin(log_, false));
  // This answer is written but does not use up the limit of 2; the scan stamped 200 does, and
  // recording ends without a call to stop.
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

TEST_F(Recorder, AnExistingLogIsReplacedOnlyWhenAsked) {
  const std::string earlier = folder_.write("out.log", "an earlier log\n");
  EXPECT_FALSE(recorder_.begin(earlier, false));
  EXPECT_NE(recorder_.what().find("already exists"), std::string::npos) << recorder_.what();
  // The refused begin started no recording, so there is nothing to finish and the earlier file
  // keeps its text.
  EXPECT_FALSE(recorder_.finish());
  EXPECT_EQ(read(earlier), "an earlier log\n");
  ASSERT_TRUE(recorder_.begin(earlier, true)) << recorder_.what();
  recorder_.responseReceived(scan(100));
  ASSERT_TRUE(recorder_.finish());
  EXPECT_EQ(read(earlier), block(scan(100)));
}

TEST_F(Recorder, ADiscardedRecordingLeavesNothing) {
  {
    // A recorder of its own, so that its destructor ends the recording at the closing brace,
    // before the next begin on the same path.
    LogRecorder recorder;
    ASSERT_TRUE(recorder.begin(log_, false));
    recorder.responseReceived(scan(100));
  }  // never finished
  ASSERT_TRUE(recorder_.begin(log_, false));
  recorder_.responseReceived(scan(100));
  recorder_.discard();
  // Checks the whole folder, not just log_, so a leftover under another name would fail too.
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

struct ScanCase {
  const char* name;
  Response response;
  bool scan;
};

class ScanCases : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanCases, TellScansFromOtherResponses) {
  EXPECT_EQ(LogRecorder::isScan(GetParam().response), GetParam().scan);
}

// The echo does not settle it: "GD" and "MD" each appear in a row that is a scan and in one that
// is not.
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
  std::thread receiver([&] {
    long stamp = 0;
    while (!done) recorder_.responseReceived(scan(stamp++ % 1000));
  });
  for (int round = 0; round < 20; ++round) {
    // Replacing is allowed because from the second round on the previous round's log is in place.
    ASSERT_TRUE(recorder_.begin(log_, true)) << recorder_.what();
    // Each recording takes something, however busy the machine: a few scans at least.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (recorder_.scansWritten() < 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(recorder_.scansWritten(), 3) << "round " << round << ": no scan came in 10 s";
    ASSERT_TRUE(recorder_.finish()) << recorder_.what();
  }
  done = true;
  receiver.join();
  const std::string text = read(log_);
  // With fewer than two bytes, size() - 2 below would wrap around and substr would throw.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "ends on a whole block";
  EXPECT_EQ(static_cast<long>(text.size()), static_cast<long>(recorder_.bytesWritten()));
}

}  // namespace
