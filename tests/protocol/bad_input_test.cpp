// Damaged and hostile input: binary bytes, NUL bytes, carriage returns alone, endless
// lines, missing line ends and cut-off responses. None may crash or hang the decoder, each
// gets a defined result, and a good response behind the damage still decodes in full.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/protocol/rimo_handler.h>
#include "encoder/rimo_encoder.h"

namespace {

using rimo_encoder::RangeEcho;

const signed char kAcceptZero[] = {0, -1};

std::string wire(const std::vector<std::string>& lines) { return rimo_encoder::wire(lines, '\r'); }

std::vector<long> readings(int count) {
  std::vector<long> values;
  for (int i = 0; i < count; ++i) values.push_back(100 + i * 3);
  return values;
}

RangeEcho gdEcho(int first = 44, int last = 725) {
  RangeEcho e;
  e.first = first;
  e.last = last;
  return e;
}

std::string allByteValues(int times) {
  std::string bytes;
  for (int t = 0; t < times; ++t) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  }
  return bytes;
}

const std::vector<std::string> kScan = rimo_encoder::scanResponse(gdEcho(), 5, readings(682), 0);

std::string withoutLastEnds(std::string text, std::size_t ends) {
  text.resize(text.size() - ends);
  return text;
}

struct BadInputCase {
  std::string name;
  std::string bytes;
  int result;
  std::size_t data_size;
  std::string error = "no error.";
};

void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

std::vector<BadInputCase> badInputCases() {
  std::vector<BadInputCase> cases;
  const auto add = [&](BadInputCase c) { cases.push_back(std::move(c)); };

  add({"BinaryData", allByteValues(4), lumo::ChecksumMismatch, 0});
  add({"HighBitEcho", "\x80\x81\xfe\xff\r00P\r\r", lumo::ChecksumMismatch, 0});
  // NUL fields read as no digits: steps 0 to 0, grouping 0, so no value is kept.
  add({"NulBytesInTheEchoFields", std::string("GD") + std::string(10, '\0') + "\r00P\r\r",
       lumo::GxReply, 0});
  auto nul_in_data = kScan;
  nul_in_data[3][5] = '\0';
  add({"NulByteInADataLine", wire(nul_in_data), lumo::ChecksumMismatch, 0});
  // A line of NUL characters with a matching checksum is damaged all the same: NUL is no
  // code character, and its values would be meaningless.
  auto nul_values = rimo_encoder::scanResponse(gdEcho(0, 1), 5, {}, 0);
  nul_values.push_back(rimo_encoder::withChecksum(std::string(6, '\0')));
  add({"NulValuesWithAMatchingChecksum", wire(nul_values), lumo::ChecksumMismatch, 0});
  add({"CarriageReturnsOnly", std::string(1000, '\r'), lumo::NoReply, 0});
  add({"HundredThousandCharacterLine", std::string(100000, 'A'), lumo::ChecksumMismatch, 0});
  add({"HundredThousandCharacterEcho", "GD" + std::string(99998, '0'), lumo::NoReply, 0,
       "Invalid Gx packet has arrived."});
  add({"HundredThousandCharacterDataLine",
       wire({kScan[0], kScan[1], kScan[2]}).substr(0, 23) + std::string(100000, '0'),
       lumo::ChecksumMismatch, 0});
  add({"NoFinalLineEnd", withoutLastEnds(wire(kScan), 2), lumo::GxReply, 726});
  // Cut inside the last data line: its last character is taken for the checksum and
  // fails; the 31 whole lines of 64 characters before it gave 661 values.
  const std::string cut = wire(kScan).substr(0, wire(kScan).size() - 40);
  add({"TruncatedInsideALine", cut, lumo::ChecksumMismatch, 44 + 31 * 64 / 3});
  auto short_time = kScan;
  short_time[2] = rimo_encoder::withChecksum("");
  add({"TimeStampLineOfOnlyItsChecksum", wire(short_time), lumo::GxReply, 726});
  return cases;
}

class BadInputTest : public testing::TestWithParam<BadInputCase> {
 protected:
  void SetUp() override { handler_.setConnection(&connection_); }

  lumo::CustomConnection connection_;
  lumo::RimoHandler handler_;
};

TEST_P(BadInputTest, GetsADefinedResult) {
  const BadInputCase& c = GetParam();
  connection_.addReceiveData(c.bytes);
  std::vector<long> data;
  long timestamp = 0;
  int scan_count = 0;
  EXPECT_EQ(handler_.receiveCaptureData(data, &timestamp, &scan_count), c.result);
  EXPECT_EQ(data.size(), c.data_size);
  EXPECT_STREQ(handler_.what(), c.error.c_str());
}

// After the damage and an empty line that closes it, the good response comes through
// whole: the reader works through the damage call by call and never takes the good lines
// for part of it.
TEST_P(BadInputTest, LosesNothingBehindIt) {
  const BadInputCase& c = GetParam();
  const auto good = readings(682);
  connection_.addReceiveData(c.bytes);
  connection_.addReceiveData("\r\r");
  connection_.addReceiveData(wire(rimo_encoder::scanResponse(gdEcho(), 77, good, 0)));
  std::vector<long> data;
  long timestamp = 0;
  int calls = 0;
  while (connection_.size() > 0 && calls < 5000) {
    ++calls;
    if (handler_.receiveCaptureData(data, &timestamp, nullptr) == lumo::GxReply &&
        timestamp == 77) {
      break;
    }
  }
  std::vector<long> expected(44, 0);
  expected.insert(expected.end(), good.begin(), good.end());
  EXPECT_EQ(data, expected);
  EXPECT_EQ(timestamp, 77);
  EXPECT_EQ(connection_.size(), 0);
}

TEST_P(BadInputTest, CommandExchangeFailsCleanly) {
  const BadInputCase& c = GetParam();
  connection_.addReceiveData(c.bytes);
  int status = 0;
  EXPECT_FALSE(handler_.transact(status, "BM\r", kAcceptZero));
  EXPECT_TRUE(status == -1 || status == -2) << status;
}

INSTANTIATE_TEST_SUITE_P(Damage, BadInputTest, testing::ValuesIn(badInputCases()),
                         [](const testing::TestParamInfo<BadInputCase>& instance) {
                           return instance.param.name;
                         });

}  // namespace
