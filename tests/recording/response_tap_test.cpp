// The tap beneath the protocol: received bytes cut into responses exactly as the line
// reader reads them, each byte copied once, and a response the protocol gives up on never
// passed on.

#include "recording/response_tap.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/protocol/rimo_handler.h>
#include <lumo/sensor/dax_ctrl.h>
#include "encoder/rimo_encoder.h"

namespace {

using rimo_recording::Response;
using Responses = std::vector<Response>;

class Collected : public rimo_recording::ResponseListener {
 public:
  void responseReceived(const Response& response) override { responses.push_back(response); }
  void responseDropped(rimo_recording::Dropped what) override { dropped.push_back(what); }
  Responses responses;
  std::vector<rimo_recording::Dropped> dropped;
};

struct SplitCase {
  const char* name;
  std::string bytes;
  Responses expected;
};
void PrintTo(const SplitCase& row, std::ostream* out) { *out << row.name; }

class SplitterCases : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitterCases, CutsAsTheLineReaderReads) {
  const SplitCase& row = GetParam();
  // In one piece and byte by byte: how the bytes arrive makes no difference.
  for (int chunk : {static_cast<int>(row.bytes.size()), 1}) {
    Collected collected;
    rimo_recording::ResponseSplitter splitter(collected);
    for (size_t at = 0; at < row.bytes.size(); at += static_cast<size_t>(chunk)) {
      const int count = std::min(chunk, static_cast<int>(row.bytes.size() - at));
      splitter.take(row.bytes.data() + at, count);
    }
    EXPECT_EQ(collected.responses, row.expected) << "in pieces of " << chunk;
  }
}

const std::string kLongNoise(rimo_recording::ResponseSplitter::kLongestResponse + 10, 'x');

INSTANTIATE_TEST_SUITE_P(
    Rows, SplitterCases,
    testing::Values(
        SplitCase{"LineFeeds", "PP\n00P\nDMIN:20;4\n\n", {{"PP", "00P", "DMIN:20;4"}}},
        SplitCase{"CarriageReturns", "BM\r00P\r\r", {{"BM", "00P"}}},
        SplitCase{"TwoInOneRead", "BM\n00P\n\nQT\n00P\n\n", {{"BM", "00P"}, {"QT", "00P"}}},
        SplitCase{"LineEndsBetweenResponsesBelongToNone", "\n\r\nQT\n00P\n\n\n", {{"QT", "00P"}}},
        // The line reader takes CR and LF as two line ends: an empty line after each line.
        SplitCase{"CrLfClosesAfterEveryLine", "QT\r\n00P\r\n\r\n", {{"QT"}, {"00P"}}},
        SplitCase{"NoEmptyLineNoResponse", "GD0044072501\n00P\n0000P\n", {}},
        SplitCase{"BlanksAreALine", " \n00P\n\n", {{" ", "00P"}}},
        SplitCase{"EndlessNoiseIsDroppedTheNextResponseKept",
                  kLongNoise + "\n" + kLongNoise + "\n\nBM\n00P\n\n",
                  {{"BM", "00P"}}}),
    [](const testing::TestParamInfo<SplitCase>& row) { return row.param.name; });

TEST(ResponseSplitter, AbandonForgetsTheResponseBegun) {
  Collected collected;
  rimo_recording::ResponseSplitter splitter(collected);
  const std::string begun = "MD0044072501000\n99b\n0Sk";
  splitter.take(begun.data(), static_cast<int>(begun.size()));
  EXPECT_TRUE(splitter.inResponse());
  splitter.abandon();
  EXPECT_FALSE(splitter.inResponse());
  const std::string next = "QT\n00P\n\n";
  splitter.take(next.data(), static_cast<int>(next.size()));
  EXPECT_EQ(collected.responses, (Responses{{"QT", "00P"}}));
}

// A tap on an in-memory line, read by the protocol's own line functions.
class Tap : public testing::Test {
 protected:
  void put(const std::string& bytes) { line_.addReceiveData(bytes); }
  int readLine(int size = 81) {
    char buffer[128];
    return lumo::readline(tap_, buffer, size, 100);
  }
  // Reads lines until the line runs dry.
  void readAll() {
    while (readLine() >= 0) {
    }
  }

  lumo::CustomConnection line_;
  Collected collected_;
  rimo_recording::ResponseTap tap_{line_, collected_};
};

TEST_F(Tap, PassesEveryResponseOnWhileTheProtocolReadsIt) {
  put("QT\r00P\r\r");
  put(rimo_encoder::wire(rimo_encoder::parameterResponse(rimo_encoder::defaultParameter())));
  lumo::DaxCtrl sensor;
  sensor.setConnection(&tap_);
  ASSERT_TRUE(sensor.connect("dummy", 115200)) << sensor.what();
  EXPECT_EQ(sensor.parameter().areaMax, 725) << "the protocol read through the tap";
  ASSERT_EQ(collected_.responses.size(), 2u);
  EXPECT_EQ(collected_.responses[0], (Response{"QT", "00P"}));
  EXPECT_EQ(collected_.responses[1],
            rimo_encoder::parameterResponse(rimo_encoder::defaultParameter()));
}

TEST_F(Tap, BytesPutBackAreCopiedOnce) {
  put("QT\n00P\n\nBM\n00P\n\n");
  char head[3];
  ASSERT_EQ(lumo::peek(tap_, head, 3, 100), 3) << "looks ahead, then puts back";
  readAll();
  EXPECT_EQ(collected_.responses, (Responses{{"QT", "00P"}, {"BM", "00P"}}));
}

TEST_F(Tap, ALineLongerThanTheReadersBufferIsKeptWhole) {
  // The reader cuts it and reads its last stored byte again as the start of the next line.
  const std::string longest(100, 'a');
  put(longest + "\n00P\n\n");
  readAll();
  EXPECT_EQ(collected_.responses, (Responses{{longest, "00P"}}));
}

TEST_F(Tap, AResponseWhoseRestIsClearedIsNotPassedOn) {
  put("GD0044072501\n00P\n0000P\n");
  ASSERT_GT(readLine(), 0);  // the echo, then the reader gives up on the rest
  tap_.clear();
  put("BM\n00P\n\n");
  readAll();
  EXPECT_EQ(collected_.responses, (Responses{{"BM", "00P"}}));
}

TEST_F(Tap, AResponseCutOffBySilenceIsNotPassedOnNorWhatComesOfItLater) {
  const std::vector<std::string> scan =
      rimo_encoder::scanResponse(rimo_encoder::rangeEcho("MD"), 100, std::vector<long>(682, 1500));
  put(scan[0] + "\n" + scan[1] + "\n" + scan[2] + "\n");
  readAll();  // the line falls silent in the middle of the response
  // Its rest comes late: read as a response of its own, it is a fragment.
  std::string rest;
  for (size_t i = 3; i < scan.size(); ++i) rest += scan[i] + "\n";
  put(rest + "\nQT\n00P\n\n");
  readAll();
  EXPECT_EQ(collected_.responses, (Responses{{"QT", "00P"}}))
      << "neither the cut response nor its rest is passed on, nor glued to the next";
}

TEST_F(Tap, SilenceBetweenResponsesLosesNothing) {
  put("BM\n00P\n\n");
  readAll();
  readAll();  // silent again, with no response begun
  put("QT\n00P\n\n");
  readAll();
  EXPECT_EQ(collected_.responses, (Responses{{"BM", "00P"}, {"QT", "00P"}}));
}

TEST_F(Tap, AClearAfterACutResponseStartsAfresh) {
  put("GD0044072501\n00P\n");
  readAll();                            // cut by silence
  tap_.clear();                         // before the next request: whatever came of it is gone
  put("GD0044072501\n00P\n0000P\n\n");  // the next request's answer
  readAll();
  EXPECT_EQ(collected_.responses, (Responses{{"GD0044072501", "00P", "0000P"}}));
}

TEST_F(Tap, ALookWithoutWaitingIsNoSilence) {
  put("BM\n00P\n");
  readLine();
  readLine();
  char byte;
  EXPECT_EQ(tap_.receive(&byte, 1, 0), 0);  // only what is there: nothing yet
  put("\n");
  readLine();
  EXPECT_EQ(collected_.responses, (Responses{{"BM", "00P"}}));
}

// A line with a device behind it, where bytes come on their own: a response begins with the
// echo of a request sent.
class LiveLine : public lumo::CustomConnection {
 public:
  bool isConnected() const override { return true; }
};

using rimo_recording::Dropped;

struct StrayCase {
  const char* name;
  std::string sent;  // the requests, each ended by CR
  std::string bytes;
  Responses expected;
  std::vector<Dropped> dropped;
};
void PrintTo(const StrayCase& row, std::ostream* out) { *out << row.name; }

class StrayLines : public testing::TestWithParam<StrayCase> {};

TEST_P(StrayLines, AreLeftOutOfTheResponsesOnALiveLine) {
  const StrayCase& row = GetParam();
  LiveLine line;
  Collected collected;
  rimo_recording::ResponseTap tap(line, collected);
  tap.send(row.sent.data(), static_cast<int>(row.sent.size()));
  line.addReceiveData(row.bytes);
  char buffer[128];
  while (lumo::readline(tap, buffer, sizeof buffer, 100) >= 0) {
  }
  EXPECT_EQ(collected.responses, row.expected);
  EXPECT_EQ(collected.dropped, row.dropped);
}

const std::string kStreamScan = rimo_encoder::wire(
    rimo_encoder::scanResponse({"MD", 44, 725, 1, 0, 0}, 100, std::vector<long>(682, 1500)));

INSTANTIATE_TEST_SUITE_P(
    Rows, StrayLines,
    testing::Values(
        StrayCase{"BeforeAResponse",
                  "QT\r",
                  "#noise\nQT\n00P\n\n",
                  {{"QT", "00P"}},
                  {Dropped::StrayLine}},
        StrayCase{"ARunBetweenResponses",
                  "BM\rQT\r",
                  "BM\n00P\n\nx\ny\nQT\n00P\n\n",
                  {{"BM", "00P"}, {"QT", "00P"}},
                  {Dropped::StrayLine}},
        StrayCase{"ABlockThatAnswersNoRequest",
                  "QT\r",
                  "DMIN:20;4\n00P\n\nQT\n00P\n\n",
                  {{"QT", "00P"}},
                  {Dropped::StrayLine}},
        StrayCase{"TheAnswerOfARequestNotSent", "QT\r", "BM\n00P\n\n", {}, {Dropped::StrayLine}},
        StrayCase{"TheScansOfAStream",
                  "MD0044072501000\r",
                  "x\n" + kStreamScan + kStreamScan,
                  {rimo_encoder::scanResponse({"MD", 44, 725, 1, 0, 0}, 100,
                                              std::vector<long>(682, 1500)),
                   rimo_encoder::scanResponse({"MD", 44, 725, 1, 0, 0}, 100,
                                              std::vector<long>(682, 1500))},
                  {Dropped::StrayLine}},
        StrayCase{"EndlessNoise",
                  "QT\r",
                  std::string(rimo_recording::ResponseSplitter::kLongestResponse + 10, 'x') +
                      "\n\nQT\n00P\n\n",
                  {{"QT", "00P"}},
                  {Dropped::TooLong}},
        StrayCase{"AResponseCutOffBySilence", "QT\r", "QT\n00P\n", {}, {Dropped::CutOff}}),
    [](const testing::TestParamInfo<StrayCase>& row) { return row.param.name; });

TEST_F(Tap, CountsTheBytesOfTheLine) {
  EXPECT_EQ(tap_.bytesReceived(), 0u);
  put("QT\n00P\n\n");
  readLine();
  ASSERT_GT(tap_.bytesReceived(), 0u);
  readAll();
  EXPECT_EQ(tap_.bytesReceived(), 8u) << "each byte once, also those read twice";
  EXPECT_LT(tap_.msecSinceLastByte(), 10000);
}

TEST_F(Tap, ForwardsTheRestOfTheConnection) {
  EXPECT_TRUE(tap_.setBaudrate(19200));
  EXPECT_EQ(line_.baudrate(), 19200);
  EXPECT_EQ(tap_.baudrate(), 19200);
  EXPECT_STREQ(tap_.what(), "Not implemented.");
  EXPECT_EQ(tap_.send("QT\r", 3), 3);
  EXPECT_FALSE(tap_.isConnected());
  put("abc");
  EXPECT_EQ(tap_.size(), 3);
}

}  // namespace
