// Reception of range-data responses: echoes, checksums, values split across lines,
// grouping, time stamps, scan counts, and what a damaged response leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/protocol/encoding.h>
#include <lumo/protocol/receive_result.h>
#include <lumo/protocol/rimo_handler.h>
#include "encoder/rimo_encoder.h"
#include "recording_connection.h"

namespace {

using rimo_encoder::RangeEcho;

// Preset in the destinations so that a later check can tell a write from no write. Both presets
// must differ from what the decoder reports itself: -1 is a real scan count, given where there is
// none to report.
constexpr long kUntouchedTime = -777;
constexpr int kUntouchedCount = -99;

std::string wire(const std::vector<std::string>& lines) { return rimo_encoder::wire(lines, '\r'); }

// Readings that fit two characters (GS, MS) as well as three.
std::vector<long> readings(int count, long offset = 0) {
  std::vector<long> values;
  // 7919 shares no factor with 4000, so up to 4000 readings in a row are all different and a
  // swapped or lost value shows. They lie between 20 and 4019, under the two-character limit of
  // 4095: 20, 3939, 3858 and so on.
  for (int i = 0; i < count; ++i) values.push_back(20 + (offset + i * 7919L) % 4000);
  return values;
}

// The vector receiveCaptureData fills: zeros before the first step, each value repeated
// for every step of its group.
std::vector<long> byStep(int first, const std::vector<long>& values, int group = 1) {
  std::vector<long> data(first, 0);
  // A group of 2 turns {a, b} into a, a, b, b; a group of 0 inserts nothing.
  for (long value : values) data.insert(data.end(), group, value);
  return data;
}

// The defaults name steps 44 to 725, which is 682 values at a grouping of 1. remaining is the scan
// count of the MD, MS and ME echoes.
RangeEcho echo(const std::string& command, int first = 44, int last = 725, int group = 1,
               int remaining = 0) {
  return rimo_encoder::rangeEcho(command, first, last, group, remaining);
}

// The defaults are a check in themselves: a row that gives only a result and data also demands
// that the time stamp and scan count were not written.
struct Expected {
  int result;
  std::vector<long> data;
  long timestamp = kUntouchedTime;
  int scan_count = kUntouchedCount;
  std::string error = "no error.";
};

// Rows marked closed are used a second time, with a good response behind them, by
// NextResponseTest.
struct ReceiveCase {
  std::string name;
  std::string wire;
  Expected expected;
  bool closed = true;  // ends with the empty line that closes a response
};

void PrintTo(const ReceiveCase& c, std::ostream* out) { *out << c.name; }

std::vector<ReceiveCase> receiveCases() {
  std::vector<ReceiveCase> cases;
  const auto add = [&](std::string name, std::string bytes, Expected expected, bool closed = true) {
    cases.push_back({std::move(name), std::move(bytes), std::move(expected), closed});
  };
  const long ts = 123456;
  const auto full = readings(682);  // steps 44..725

  add("GdComplete", wire(rimo_encoder::scanResponse(echo("GD"), ts, full, 0)),
      {lumo::GxReply, byStep(44, full), ts, -1});
  add("GdErrorStatusStillDecodes",
      wire(rimo_encoder::scanResponse(echo("GD"), ts, full, rimo_encoder::kScanStatus)),
      {lumo::GxReply, byStep(44, full), ts, -1});
  add("GsTwoCharacters", wire(rimo_encoder::scanResponse(echo("GS"), ts, full, 0)),
      {lumo::GxReply, byStep(44, full), ts, -1});
  add("GdLineFeedEnds",
      rimo_encoder::wire(rimo_encoder::scanResponse(echo("GD"), ts, full, 0), '\n'),
      {lumo::GxReply, byStep(44, full), ts, -1});
  add("GdFromStepZero", wire(rimo_encoder::scanResponse(echo("GD", 0, 9), 7, readings(10), 0)),
      {lumo::GxReply, readings(10), 7, -1});

  const auto halves = readings(341);
  add("GdGrouping2", wire(rimo_encoder::scanResponse(echo("GD", 44, 725, 2), ts, halves, 0)),
      {lumo::GxReply, byStep(44, halves, 2), ts, -1});
  add("GdGrouping0AddsOnlyTheLeadingZeros",
      wire(rimo_encoder::scanResponse(echo("GD", 44, 725, 0), ts, readings(5), 0)),
      {lumo::GxReply, std::vector<long>(44, 0), ts, -1});

  add("MdScan",
      wire(rimo_encoder::scanResponse(echo("MD", 44, 725, 1, 5), ts, full,
                                      rimo_encoder::kScanStatus)),
      {lumo::MxReply, byStep(44, full), ts, 5});
  add("MdAcknowledge", wire(rimo_encoder::acknowledge(echo("MD", 44, 725, 1, 5))),
      {lumo::MxAcknowledge, {}, kUntouchedTime, 5});
  add("MsScan",
      wire(rimo_encoder::scanResponse(echo("MS", 44, 725, 1, 2), ts, full,
                                      rimo_encoder::kScanStatus)),
      {lumo::MxReply, byStep(44, full), ts, 2});
  add("MsAcknowledge", wire(rimo_encoder::acknowledge(echo("MS", 44, 725, 1, 0))),
      {lumo::MxAcknowledge, {}, kUntouchedTime, 0});
  // Distance and intensity alternate; the decoder keeps them in order of arrival.
  const auto pairs = readings(2 * 682);
  add("MeScan",
      wire(rimo_encoder::scanResponse(echo("ME", 44, 725, 1, 3), ts, pairs,
                                      rimo_encoder::kScanStatus)),
      {lumo::MeReply, byStep(44, pairs), ts, 3});
  add("MeStatusZeroIsAScanToo",
      wire(rimo_encoder::scanResponse(echo("ME", 44, 725, 1, 3), ts, pairs, 0)),
      {lumo::MeReply, byStep(44, pairs), ts, 3});

  const std::vector<std::string> head{"GD0044004501", "00P", rimo_encoder::withChecksum("0000")};
  auto split = head;
  split.push_back(rimo_encoder::withChecksum("0m"));
  split.push_back(rimo_encoder::withChecksum("20m2"));
  add("ValueSplitAcrossLines", wire(split), {lumo::GxReply, byStep(44, {3906, 3906}), 0, -1});
  auto with_empty_line = head;
  with_empty_line.push_back(rimo_encoder::withChecksum("0m2"));
  with_empty_line.push_back(rimo_encoder::withChecksum(""));
  with_empty_line.push_back(rimo_encoder::withChecksum("oo0"));
  add("LineWithOnlyItsChecksum", wire(with_empty_line),
      {lumo::GxReply, byStep(44, {3906, 262080}), 0, -1});
  auto damaged_field = head;
  damaged_field[0] = "GD004x004501";  // the first step reads up to the x: 4
  damaged_field.push_back(rimo_encoder::withChecksum("0m2"));
  add("DamagedEchoFieldStopsAtTheFirstNonDigit", wire(damaged_field),
      {lumo::GxReply, byStep(4, {3906}), 0, -1});

  auto bad_data = rimo_encoder::scanResponse(echo("GD"), ts, full, 0);
  bad_data[4].back() = bad_data[4].back() == 'A' ? 'B' : 'A';
  // The first data line holds 64 characters: 21 whole values, the 22nd still pending.
  add("WrongDataChecksumKeepsTheValuesSoFar", wire(bad_data),
      {lumo::ChecksumMismatch, byStep(44, std::vector<long>(full.begin(), full.begin() + 21)), ts});
  // The checksum is a sum modulo 64: a flip of bit 0x40 or 0x80 keeps it, and leaves a
  // character outside the code, which damages the line as a wrong checksum does.
  const auto flipped = [&](std::size_t line, std::size_t at, int bit) {
    auto lines = rimo_encoder::scanResponse(echo("GD"), ts, full, 0);
    lines[line][at] = static_cast<char>(lines[line][at] ^ bit);
    return wire(lines);
  };
  const std::vector<long> first_line(byStep(44, {full.begin(), full.begin() + 21}));
  add("DataBit40Flipped", flipped(4, 5, 0x40), {lumo::ChecksumMismatch, first_line, ts});
  add("DataBit80Flipped", flipped(4, 0, 0x80), {lumo::ChecksumMismatch, first_line, ts});
  add("DataBitsC0Flipped", flipped(4, 63, 0xc0), {lumo::ChecksumMismatch, first_line, ts});
  add("StatusBit40Flipped", flipped(1, 0, 0x40), {lumo::ChecksumMismatch, {}});
  add("TimeStampBit80Flipped", flipped(2, 3, 0x80), {lumo::ChecksumMismatch, {}});
  add("FirstDataLineBit40Flipped", flipped(3, 0, 0x40), {lumo::ChecksumMismatch, {}, ts});
  auto bad_status =
      rimo_encoder::scanResponse(echo("MD", 44, 725, 1, 5), ts, full, rimo_encoder::kScanStatus);
  bad_status[1] = "99c";
  add("WrongStatusChecksum", wire(bad_status), {lumo::ChecksumMismatch, {}});
  auto bad_time = rimo_encoder::scanResponse(echo("GD"), ts, full, 0);
  bad_time[2].back() ^= 1;
  add("WrongTimeStampChecksum", wire(bad_time), {lumo::ChecksumMismatch, {}});

  add("LeadingGarbage", "#garbage\r" + wire(rimo_encoder::scanResponse(echo("GD"), ts, full, 0)),
      {lumo::ChecksumMismatch, {}}, false);
  auto truncated = rimo_encoder::scanResponse(echo("GD"), ts, full, 0);
  truncated.resize(6);  // three data lines: 192 characters, 64 values
  add("TruncatedResponse", wire(truncated).substr(0, wire(truncated).size() - 1),
      {lumo::GxReply, byStep(44, std::vector<long>(full.begin(), full.begin() + 64)), ts, -1},
      false);
  add("EchoOnly", "GD0044072501\r", {lumo::GxReply, {}, kUntouchedTime, -1}, false);
  // A stream cut off after its echo and status still reports the echo's scans left.
  add("MdCutOffAfterItsStatus", "MD0044072501007\r99b\r", {lumo::MxReply, {}, kUntouchedTime, 7},
      false);
  add("MeCutOffAfterItsEcho", "ME0044072501003\r", {lumo::MeReply, {}, kUntouchedTime, 3}, false);
  add("ErrorStatusWithoutData", wire(rimo_encoder::simpleResponse("GD0044072501", 0x10)),
      {lumo::GxReply, {}, kUntouchedTime, -1});

  const std::string rest = "\r00P\r" + rimo_encoder::withChecksum("0000") + "\r\r";
  add("GdEchoOf11Characters", "GD004407250" + rest,
      {lumo::NoReply, {}, kUntouchedTime, -1, "Invalid Gx packet has arrived."});
  add("GsEchoOf13Characters", "GS00440725011" + rest,
      {lumo::NoReply, {}, kUntouchedTime, -1, "Invalid Gx packet has arrived."});
  add("MdEchoOf14Characters", "MD004407250100" + rest,
      {lumo::NoReply, {}, kUntouchedTime, -1, "Invalid Mx packet has arrived."});
  add("MsEchoOf16Characters", "MS0044072501000X" + rest,
      {lumo::NoReply, {}, kUntouchedTime, -1, "Invalid Mx packet has arrived."});
  add("MeEchoOf12Characters", "ME0044072501" + rest,
      {lumo::NoReply, {}, kUntouchedTime, -1, "Invalid ME packet has arrived."});

  add("UnknownEcho", "BM\r00P\r\r", {lumo::ChecksumMismatch, {}});
  add("UnknownSecondLetter", "GX0044072501" + rest, {lumo::ChecksumMismatch, {}});
  add("OneCharacterEcho", "G" + rest, {lumo::ChecksumMismatch, {}});
  add("PlayerParameterResponse",
      wire(rimo_encoder::parameterResponse(rimo_encoder::defaultParameter())),
      {lumo::ChecksumMismatch, {}});
  add("QtEcho", "QT\r00P\r\r", {lumo::NoReply, {}, kUntouchedTime, 0});
  add("QtEchoWithBadStatus", "QT\r00Q\r\r", {lumo::ChecksumMismatch, {}});
  add("NothingToRead", "", {lumo::NoReply, {}, kUntouchedTime, -1}, false);
  add("EmptyLineFirst", "\r", {lumo::NoReply, {}, kUntouchedTime, -1});
  return cases;
}

// GoogleTest builds a new fixture for each row, so laser state, error text and unread bytes do not
// carry over.
class ReceiveCaptureDataTest : public testing::TestWithParam<ReceiveCase> {
 protected:
  void SetUp() override { handler_.setConnection(&connection_); }

  lumo::CustomConnection connection_;
  lumo::RimoHandler handler_;
};

TEST_P(ReceiveCaptureDataTest, DecodesOneResponse) {
  const ReceiveCase& c = GetParam();
  connection_.addReceiveData(c.wire);
  std::vector<long> data{1, 2, 3};  // emptied first
  long timestamp = kUntouchedTime;
  int scan_count = kUntouchedCount;
  EXPECT_EQ(handler_.receiveCaptureData(data, &timestamp, &scan_count), c.expected.result);
  EXPECT_EQ(data, c.expected.data);
  EXPECT_EQ(timestamp, c.expected.timestamp);
  EXPECT_EQ(scan_count, c.expected.scan_count);
  EXPECT_STREQ(handler_.what(), c.expected.error.c_str());
}

TEST_P(ReceiveCaptureDataTest, DecodesTheSameWithoutDestinations) {
  const ReceiveCase& c = GetParam();
  connection_.addReceiveData(c.wire);
  std::vector<long> data;
  EXPECT_EQ(handler_.receiveCaptureData(data, nullptr, nullptr), c.expected.result);
  EXPECT_EQ(data, c.expected.data);
}

INSTANTIATE_TEST_SUITE_P(Responses, ReceiveCaptureDataTest, testing::ValuesIn(receiveCases()),
                         [](const testing::TestParamInfo<ReceiveCase>& instance) {
                           return instance.param.name;
                         });

// What the handler reports about the response it read, for callers that must say what is
// wrong with it beyond the result code.
struct ReportCase {
  const char* name;
  std::string wire;
  lumo::RangeReception expected;
};
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

std::vector<ReportCase> reportCases() {
  const auto full = readings(682);
  const auto response = [](const RangeEcho& e, const std::vector<long>& values, int status) {
    return rimo_encoder::scanResponse(e, 1000, values, status);
  };
  // Field by field: result, lines, closed, unknown echo, invalid echo, checksum line,
  // status, time stamp, first, last, group, scan count, values, expected, partial.
  using R = lumo::RangeReception;
  std::vector<ReportCase> cases;
  const auto gd = response(echo("GD"), full, 0);
  const int gd_lines = static_cast<int>(gd.size());
  cases.push_back(
      {"Complete", wire(gd),
       R{lumo::GxReply, gd_lines, true, false, false, -1, 0, true, 44, 725, 1, -1, 682, 682, 0}});
  cases.push_back(
      {"Grouped", wire(response(echo("GS", 44, 725, 3), readings(228), 0)),
       R{lumo::GxReply, 3 + 8, true, false, false, -1, 0, true, 44, 725, 3, -1, 228, 228, 0}});
  cases.push_back({"Intensity",
                   wire(response(echo("ME", 0, 9, 1, 2), readings(20), rimo_encoder::kScanStatus)),
                   R{lumo::MeReply, 4, true, false, false, -1, 99, true, 0, 9, 1, 2, 20, 20, 0}});
  cases.push_back(
      {"Acknowledge", wire(rimo_encoder::acknowledge(echo("MD", 44, 725, 1, 5))),
       R{lumo::MxAcknowledge, 2, true, false, false, -1, 0, false, 44, 725, 1, 5, 0, 682, 0}});
  auto bad_data = gd;
  bad_data[4].back() = bad_data[4].back() == 'A' ? 'B' : 'A';
  // 21 whole values of the first 64-character data line, one character of the 22nd.
  cases.push_back(
      {"DataChecksum", wire(bad_data),
       R{lumo::ChecksumMismatch, 5, false, false, false, 4, 0, true, 44, 725, 1, -1, 21, 682, 1}});
  auto beyond_the_code = gd;
  beyond_the_code[4][7] ^= 0x40;
  cases.push_back({"OutsideTheCode", wire(beyond_the_code),
                   R{lumo::ChecksumMismatch, 5, false, false, false, 4, 0, true, 44, 725, 1, -1, 21,
                     682, 1, true}});
  // A continuous scan without its status line: the time stamp, which begins with "00" below
  // 4096 ms and passes its own checksum, is no status (and no acknowledgement): the status
  // line must be two digits and a checksum. The first data line then stands for the time.
  auto no_status = response(echo("MD", 44, 725, 1, 0), full, rimo_encoder::kScanStatus);
  no_status.erase(no_status.begin() + 1);
  cases.push_back({"TimeStampWhereTheStatusShouldBe", wire(no_status),
                   R{lumo::MxReply, static_cast<int>(no_status.size()), true, false, false, -1, -1,
                     true, 44, 725, 1, 0, 660, 682, 2}});
  auto bad_time = gd;
  bad_time[2].back() ^= 1;
  cases.push_back(
      {"TimeStampChecksum", wire(bad_time),
       R{lumo::ChecksumMismatch, 3, false, false, false, 2, 0, false, 44, 725, 1, -1, 0, 682, 0}});
  auto cut = gd;
  cut.resize(6);  // three data lines, 64 values; then silence
  const std::string cut_wire = wire(cut);
  cases.push_back(
      {"Truncated", cut_wire.substr(0, cut_wire.size() - 1),
       R{lumo::GxReply, 6, false, false, false, -1, 0, true, 44, 725, 1, -1, 64, 682, 0}});
  cases.push_back(
      {"ErrorStatus", wire(rimo_encoder::simpleResponse("GD0044072501", 0x10)),  // "10"
       R{lumo::GxReply, 2, true, false, false, -1, 10, false, 44, 725, 1, -1, 0, 682, 0}});
  // Read as far as its digits go: the first step is 44 as before, the field still damaged.
  auto garbled = gd;
  garbled[0] = "GD044x072501";
  R garbled_report{lumo::GxReply, gd_lines, true, false, false, -1, 0, true, 44,
                   725,           1,        -1,   682,   682,   0};
  garbled_report.garbled_fields = true;
  cases.push_back({"GarbledEchoField", wire(garbled), garbled_report});
  cases.push_back({"UnknownEcho", "BM\r00P\r\r", R{lumo::ChecksumMismatch, 1, false, true}});
  cases.push_back(
      {"EchoOfTheWrongLength", "GD004407250\r00P\r\r", R{lumo::NoReply, 1, false, false, true}});
  cases.push_back({"Quit", "QT\r00P\r\r",
                   R{lumo::NoReply, 2, true, false, false, -1, 0, false, -1, -1, -1, 0}});
  cases.push_back({"Nothing", "", R{}});
  return cases;
}

class ReceptionReport : public testing::TestWithParam<ReportCase> {
 protected:
  void SetUp() override { handler_.setConnection(&connection_); }

  lumo::CustomConnection connection_;
  lumo::RimoHandler handler_;
};

TEST_P(ReceptionReport, SaysHowTheLastResponseWent) {
  const ReportCase& c = GetParam();
  connection_.addReceiveData(c.wire);
  std::vector<long> data;
  const int result = handler_.receiveCaptureData(data, nullptr, nullptr);
  const lumo::RangeReception got = handler_.lastReception();
  const lumo::RangeReception& want = c.expected;
  EXPECT_EQ(got.result, result);
  EXPECT_EQ(got.result, want.result);
  EXPECT_EQ(got.lines, want.lines);
  EXPECT_EQ(got.closed, want.closed);
  EXPECT_EQ(got.unknown_echo, want.unknown_echo);
  EXPECT_EQ(got.invalid_echo, want.invalid_echo);
  EXPECT_EQ(got.checksum_line, want.checksum_line);
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.has_timestamp, want.has_timestamp);
  EXPECT_EQ(got.first_step, want.first_step);
  EXPECT_EQ(got.last_step, want.last_step);
  EXPECT_EQ(got.group, want.group);
  EXPECT_EQ(got.scan_count, want.scan_count);
  EXPECT_EQ(got.values, want.values);
  EXPECT_EQ(got.expected_values, want.expected_values);
  EXPECT_EQ(got.partial, want.partial);
  EXPECT_EQ(got.outside_code, want.outside_code);
  EXPECT_EQ(got.garbled_fields, want.garbled_fields);
}
INSTANTIATE_TEST_SUITE_P(Responses, ReceptionReport, testing::ValuesIn(reportCases()),
                         [](const testing::TestParamInfo<ReportCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST(ReceiveFramingTest, EachReportDescribesItsOwnCall) {
  lumo::CustomConnection connection;
  lumo::RimoHandler handler;
  EXPECT_EQ(handler.lastReception().lines, 0) << "before any reception";
  handler.setConnection(&connection);
  auto lines = rimo_encoder::scanResponse(echo("GD"), 5, readings(682), 0);
  lines[3].back() ^= 1;
  connection.addReceiveData(wire(lines));
  std::vector<long> data;
  handler.receiveCaptureData(data, nullptr, nullptr);
  EXPECT_EQ(handler.lastReception().checksum_line, 3);
  // Drops the lines left unread behind the damaged one; otherwise the next call would go on with
  // them.
  connection.clear();
  handler.receiveCaptureData(data, nullptr, nullptr);  // nothing to read
  EXPECT_EQ(handler.lastReception().checksum_line, -1);
  EXPECT_EQ(handler.lastReception().lines, 0);
}

std::vector<ReceiveCase> closedCases() {
  std::vector<ReceiveCase> closed;
  for (auto& c : receiveCases()) {
    if (c.closed) closed.push_back(std::move(c));
  }
  return closed;
}

// Reuses the fixture under a new suite name, so its own row list applies and the tests of the base
// suite are not run again.
class NextResponseTest : public ReceiveCaptureDataTest {};

// Whatever a response was, good or damaged, the response behind it decodes in full: a
// damaged response leaves its rest unread, and the calls that follow work through it line
// by line without taking the good lines for part of it.
TEST_P(NextResponseTest, StaysIntact) {
  const ReceiveCase& c = GetParam();
  // The offset of 99 makes the readings start at 119 instead of 20, and the time stamp 42 appears
  // in no row, so leftovers of the first response cannot pass for the second.
  const auto next = readings(682, 99);
  connection_.addReceiveData(c.wire);
  connection_.addReceiveData(wire(rimo_encoder::scanResponse(echo("GS"), 42, next, 0)));
  std::vector<long> data;
  long timestamp = 0;
  int scan_count = 0;
  int result = lumo::NoReply;
  // A damaged response can take several calls; the limit of 100 turns a reader that makes no
  // progress into a failure instead of a hang.
  for (int calls = 0; calls < 100 && connection_.size() > 0; ++calls) {
    result = handler_.receiveCaptureData(data, &timestamp, &scan_count);
    // The first response may be a GxReply too, so the time stamp has to match as well.
    if (result == lumo::GxReply && timestamp == 42) break;
  }
  EXPECT_EQ(result, lumo::GxReply);
  EXPECT_EQ(data, byStep(44, next));
  EXPECT_EQ(timestamp, 42);
  EXPECT_EQ(scan_count, -1);
  EXPECT_EQ(connection_.size(), 0);
}

INSTANTIATE_TEST_SUITE_P(ClosedResponses, NextResponseTest, testing::ValuesIn(closedCases()),
                         [](const testing::TestParamInfo<ReceiveCase>& instance) {
                           return instance.param.name;
                         });

// A response given up on is left where it stopped: an unknown echo is not read past, and
// the lines behind a damaged line stay in the connection.
TEST(ReceiveFramingTest, GivingUpLeavesTheRestUnread) {
  lumo::CustomConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  std::vector<long> data;
  connection.addReceiveData("BM\r00P\r\r");
  EXPECT_EQ(handler.receiveCaptureData(data, nullptr, nullptr), lumo::ChecksumMismatch);
  EXPECT_EQ(connection.size(), 5);  // "00P", CR, CR

  connection.clear();
  // The valid status line is "00P", so reading stops at "00Q" and the time-stamp line, although
  // its own checksum is right, stays in the connection.
  connection.addReceiveData("GD0044072501\r00Q\r0000" +
                            std::string(1, rimo_encoder::checksum("0000")) + "\r\r");
  EXPECT_EQ(handler.receiveCaptureData(data, nullptr, nullptr), lumo::ChecksumMismatch);
  EXPECT_EQ(connection.size(), 7);  // the time-stamp line, CR, CR
}

// How the echoes move the handler's laser state and more-scans flag.
struct StateCase {
  const char* name;
  std::string before;  // a response received first, or empty
  std::string wire;
  // 0 in a new handler, 1 after MD, MS or ME, and 2 after QT, which is kLaserOff.
  int laser_state;
  bool more_scans;
};
void PrintTo(const StateCase& row, std::ostream* out) { *out << row.name; }

class ReceiveStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(ReceiveStateTest, TracksLaserAndStream) {
  const StateCase& c = GetParam();
  lumo::CustomConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  std::vector<long> data;
  // Run on the same handler to give it a starting state; its own result is not checked here.
  if (!c.before.empty()) {
    connection.addReceiveData(c.before);
    handler.receiveCaptureData(data, nullptr, nullptr);
  }
  connection.addReceiveData(c.wire);
  handler.receiveCaptureData(data, nullptr, nullptr);
  EXPECT_EQ(handler.laserState(), c.laser_state);
  EXPECT_EQ(handler.moreScans(), c.more_scans);
}

// Leaves the laser at 1 and more scans expected, so rows that start from it can show what clears
// either and what leaves them alone.
const std::string kMdEndless = wire(rimo_encoder::acknowledge(echo("MD", 44, 725, 1, 0)));

// For MD a count of 00 or 02 sets the flag and 01 clears it, as it does for MS. ME sets the laser
// state but not the flag: with a count of 1 a set flag stays set, and with 0 a clear one stays
// clear. GD and rejected echoes change neither.
INSTANTIATE_TEST_SUITE_P(
    Echoes, ReceiveStateTest,
    testing::Values(
        StateCase{"MdCount00MeansEndless", "", kMdEndless, 1, true},
        StateCase{"MdCount01IsTheLast", "", wire(rimo_encoder::acknowledge(echo("MD", 0, 1, 1, 1))),
                  1, false},
        StateCase{"MdCount02MoreToCome", "",
                  wire(rimo_encoder::acknowledge(echo("MD", 0, 1, 1, 2))), 1, true},
        StateCase{"MsCount01IsTheLast", kMdEndless,
                  wire(rimo_encoder::scanResponse(echo("MS", 0, 1, 1, 1), 0, {5, 6})), 1, false},
        StateCase{"MeLeavesTheFlagSet", kMdEndless,
                  wire(rimo_encoder::scanResponse(echo("ME", 0, 1, 1, 1), 0, {5, 6})), 1, true},
        StateCase{"MeLeavesTheFlagClear", "",
                  wire(rimo_encoder::scanResponse(echo("ME", 0, 1, 1, 0), 0, {5, 6})), 1, false},
        StateCase{"QtEndsTheStream", kMdEndless, "QT\r00P\r\r", 2, false},
        StateCase{"GdLeavesBothAlone", "", wire(rimo_encoder::scanResponse(echo("GD"), 0, {})), 0,
                  false},
        StateCase{"GdAfterMdKeepsThem", kMdEndless,
                  wire(rimo_encoder::scanResponse(echo("GD"), 0, {})), 1, true},
        StateCase{"InvalidMdEchoChangesNothing", "", "MD004407250100\r00P\r\r", 0, false},
        StateCase{"UnknownEchoChangesNothing", kMdEndless, "BM\r00P\r\r", 1, true}),
    [](const testing::TestParamInfo<StateCase>& instance) { return instance.param.name; });

TEST(ReceiveFramingTest, EchoMayTakeASecondPerByteLaterLines100Ms) {
  RecordingConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  connection.addReceiveData(wire(rimo_encoder::scanResponse(echo("GD", 0, 3), 0, readings(4))));
  std::vector<long> data;
  ASSERT_EQ(handler.receiveCaptureData(data, nullptr, nullptr), lumo::GxReply);
  const std::size_t echo_bytes = 13;  // "GD0000000301" and its CR
  // Guards the iterator arithmetic below, which would leave the vector if fewer bytes had been
  // read.
  ASSERT_GT(connection.byte_timeouts.size(), echo_bytes);
  EXPECT_EQ(std::vector<int>(connection.byte_timeouts.begin(),
                             connection.byte_timeouts.begin() + echo_bytes),
            std::vector<int>(echo_bytes, 1000));
  EXPECT_EQ(std::vector<int>(connection.byte_timeouts.begin() + echo_bytes,
                             connection.byte_timeouts.end()),
            std::vector<int>(connection.byte_timeouts.size() - echo_bytes, 100));
  EXPECT_TRUE(connection.sent.empty());

  RecordingConnection silent;
  handler.setConnection(&silent);
  EXPECT_EQ(handler.receiveCaptureData(data, nullptr, nullptr), lumo::NoReply);
  // One wait of a second and no retry: a silent sensor costs the caller that long per call.
  EXPECT_EQ(silent.silent_timeouts, std::vector<int>{1000});
}

// The capture thread receives while another thread asks about the laser and the stream
// (to decide how to switch the laser off); run under ThreadSanitizer this shows both
// flags are safe to read meanwhile.
TEST(ReceiveFramingTest, StateIsReadableWhileAnotherThreadReceives) {
  lumo::CustomConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  for (int remaining = 0; remaining < 50; ++remaining) {
    // Alternates endless and last-scan counts, so the more-scans flag really changes under the
    // reading thread; remaining only serves as the time stamp.
    const int count = remaining % 2 == 0 ? 0 : 1;
    connection.addReceiveData(wire(rimo_encoder::scanResponse(
        echo("MD", 0, 9, 1, count), remaining, readings(10), rimo_encoder::kScanStatus)));
  }
  // QT gives NoReply, which ends the capture loop, and sets the final state checked after the
  // join.
  connection.addReceiveData("QT\r00P\r\r");
  std::atomic<bool> done{false};
  std::thread capture([&] {
    std::vector<long> data;
    while (handler.receiveCaptureData(data, nullptr, nullptr) == lumo::MxReply) {
    }
    done = true;
  });
  while (!done) {
    handler.laserState();
    handler.moreScans();
  }
  // Joined before the final checks, so that the thread is finished with handler and connection,
  // which are locals of this test.
  capture.join();
  EXPECT_EQ(handler.laserState(), lumo::kLaserOff);
  EXPECT_FALSE(handler.moreScans());
}

TEST(ReceiveFramingTest, EachCallStartsAfresh) {
  lumo::CustomConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  // A three-character MD scan, then a two-character GS scan from step 0, then a QT answer
  // whose timestamp-free response must not reuse the earlier fields.
  connection.addReceiveData(
      wire(rimo_encoder::scanResponse(echo("MD", 2, 3, 1, 1), 9, {70000, 80000})));
  connection.addReceiveData(wire(rimo_encoder::scanResponse(echo("GS", 0, 1, 2), 8, {4000})));
  // The answer carries "0m2", a valid value of 3906, behind its status; it must not end up in
  // data.
  connection.addReceiveData("QT\r00P\r" + rimo_encoder::withChecksum("0m2") + "\r\r");
  std::vector<long> data;
  int scan_count = kUntouchedCount;
  EXPECT_EQ(handler.receiveCaptureData(data, nullptr, &scan_count), lumo::MxReply);
  EXPECT_EQ(data, (std::vector<long>{0, 0, 70000, 80000}));
  EXPECT_EQ(scan_count, 1);
  EXPECT_EQ(handler.receiveCaptureData(data, nullptr, &scan_count), lumo::GxReply);
  // Steps 0 and 1 fall in one group of two, so a single reading fills both; the two leading zeros
  // and the three-character width of the MD scan must be gone.
  EXPECT_EQ(data, (std::vector<long>{4000, 4000}));
  EXPECT_EQ(scan_count, -1);
  EXPECT_EQ(handler.receiveCaptureData(data, nullptr, &scan_count), lumo::NoReply);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(scan_count, 0);
}

// The call still empties data and writes -1 as the scan count, so a caller does not find the
// previous scan there.
TEST(ReceiveFramingTest, WithoutAConnectionNothingIsReceived) {
  lumo::RimoHandler handler;
  std::vector<long> data{1};
  int scan_count = kUntouchedCount;
  EXPECT_EQ(handler.receiveCaptureData(data, nullptr, &scan_count), lumo::NoReply);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(scan_count, -1);
  EXPECT_STREQ(handler.what(), "no connection.");
}

// Steps are four digits and groupings two, so no well-formed response fills more than
// 2 * (10000 + 99) entries; beyond that the values are dropped, the rest of the response
// is still read and checked, and the text says what happened.
class ValueBoundTest : public testing::Test {
 protected:
  void SetUp() override { handler_.setConnection(&connection_); }

  int receive(const RangeEcho& e, const std::vector<long>& values) {
    connection_.addReceiveData(wire(rimo_encoder::scanResponse(e, 1, values, 0)));
    return handler_.receiveCaptureData(data_, nullptr, nullptr);
  }

  lumo::CustomConnection connection_;
  lumo::RimoHandler handler_;
  // Kept between calls of receive, so each call also has to clear the scan before it.
  std::vector<long> data_;
};

TEST_F(ValueBoundTest, LargestWellFormedResponsesAreKeptWhole) {
  EXPECT_EQ(receive(echo("GD", 0, 9999), readings(10000)), lumo::GxReply);
  EXPECT_EQ(data_, readings(10000));
  // 10000 steps in groups of 99 need 102 groups, and the last is filled whole although only one
  // step of it is in range: 10098 entries.
  EXPECT_EQ(receive(echo("GD", 0, 9999, 99), readings(102)), lumo::GxReply);
  EXPECT_EQ(data_, byStep(0, readings(102), 99));
  // Distance and intensity of 102 groups of 99 steps: the largest response of all.
  EXPECT_EQ(receive(echo("ME", 0, 9999, 99, 1), readings(204)), lumo::MeReply);
  // Twice 10098 is 20196, two short of the bound of 20198.
  EXPECT_EQ(data_, byStep(0, readings(204), 99));
  EXPECT_EQ(receive(echo("ME", 0, 9999, 1, 1), readings(20000)), lumo::MeReply);
  EXPECT_EQ(data_, readings(20000));
  EXPECT_STREQ(handler_.what(), "no error.");
}

TEST_F(ValueBoundTest, HostileGroupingIsCutAndTheStreamStaysInStep) {
  const auto values = readings(3000);  // 99 times each would be 297000 entries
  EXPECT_EQ(receive(echo("GD", 9999, 9999, 99), values), lumo::GxReply);
  // 9999 zeros leave room for 10199 entries, which are 103 whole groups of 99 and two entries of
  // the next, so the cut falls inside a group. Of 306999 entries 286801 are dropped.
  const std::size_t bound = 2 * (10000 + 99);
  // Must hold before std::equal runs, as that reads as many entries of expected as data_ has.
  ASSERT_EQ(data_.size(), bound);
  const auto expected = byStep(9999, values, 99);
  EXPECT_TRUE(std::equal(data_.begin(), data_.end(), expected.begin()));
  EXPECT_STREQ(handler_.what(), ("range data too long: " + std::to_string(expected.size() - bound) +
                                 " values beyond 20198 dropped.")
                                    .c_str());
  // The dropped values were still read from the connection, so the next response starts at its own
  // echo.
  EXPECT_EQ(connection_.size(), 0);

  EXPECT_EQ(receive(echo("GS", 0, 2), {1, 2, 3}), lumo::GxReply);
  EXPECT_EQ(data_, (std::vector<long>{1, 2, 3}));
}

}  // namespace

namespace {

// A line of the range data with its checksum character.
std::string withChecksum(const std::string& text) {
  unsigned sum = 0;
  for (const char ch : text) sum += static_cast<unsigned char>(ch);
  return text + static_cast<char>((sum & 0x3f) + 0x30);
}

// Every value that characters of the code can spell, two and three wide, read from scans of
// 640 values each as a log's block reaches the decoder (its lines in place): each one
// decodes to what decode makes of its characters.
TEST(ReceiveValues, EveryValueOfTheCodeDecodesAsDecodeHasIt) {
  constexpr int kPerScan = 640;
  for (const int width : {2, 3}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const long values = 1L << (6 * width);
    for (long start = 0; start < values; start += kPerScan) {
      const int count = static_cast<int>(std::min<long>(kPerScan, values - start));
      std::string characters;
      for (long value = start; value < start + count; ++value) {
        for (int k = width - 1; k >= 0; --k)
          characters += static_cast<char>(((value >> (6 * k)) & 0x3f) + 0x30);
      }
      char echo[16];
      std::snprintf(echo, sizeof echo, "%s0000%04d01", width == 3 ? "GD" : "GS", count - 1);
      std::vector<std::string> lines = {echo, withChecksum("00"), withChecksum("0000")};
      for (std::size_t at = 0; at < characters.size(); at += 64) {
        lines.push_back(withChecksum(characters.substr(at, 64)));
      }
      lines.emplace_back();
      lumo::CustomConnection connection;
      lumo::RimoHandler handler;
      handler.setConnection(&connection);
      connection.addReceiveLines(lines);
      std::vector<long> data;
      ASSERT_EQ(handler.receiveCaptureData(data, nullptr, nullptr), lumo::GxReply);
      ASSERT_EQ(data.size(), static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        const char* spelt = characters.data() + i * width;
        ASSERT_EQ(data[i], lumo::decode(spelt, width)) << std::string(spelt, width);
        ASSERT_EQ(data[i], start + i);
      }
    }
  }
}

}  // namespace

namespace {

// What one receiveCaptureData gave and left behind.
struct Received {
  int result;
  std::vector<long> data;
  long timestamp;
  std::string what;
  std::string report;  // the fields of lastReception
  int left;            // bytes the connection still holds
  bool operator==(const Received& other) const {
    return result == other.result && data == other.data && timestamp == other.timestamp &&
           what == other.what && report == other.report && left == other.left;
  }
};

std::ostream& operator<<(std::ostream& out, const Received& r) {
  return out << "result " << r.result << ", " << r.data.size() << " values, time " << r.timestamp
             << ", \"" << r.what << "\", report " << r.report << ", " << r.left << " left";
}

std::string reportOf(const lumo::RangeReception& r) {
  const int fields[] = {
      r.result, r.lines,           r.closed,     r.unknown_echo, r.invalid_echo,  r.checksum_line,
      r.status, r.has_timestamp,   r.first_step, r.last_step,    r.group,         r.scan_count,
      r.values, r.expected_values, r.partial,    r.outside_code, r.garbled_fields};
  std::string text;
  for (const int field : fields) text += std::to_string(field) + ' ';
  return text;
}

Received receiveOnce(lumo::CustomConnection& connection) {
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  Received r;
  r.timestamp = kUntouchedTime;
  r.result = handler.receiveCaptureData(r.data, &r.timestamp, nullptr);
  r.what = handler.what();
  r.report = reportOf(handler.lastReception());
  r.left = connection.size();
  return r;
}

// A scan block read by the handler from its lines in place, as a log plays back, is read
// exactly as the same bytes copied in: intact, with flipped bits, characters outside the
// code, line ends inside a line, lines cut short or longer than the protocol's buffer, and
// bytes waiting in front of the lines.
TEST(ReceiveInPlace, ReadsBlocksAsTheSameBytesCopiedIn) {
  std::mt19937 random(20270103);
  const std::vector<long> values = readings(682);
  const std::vector<std::string> intact = rimo_encoder::scanResponse(echo("GD"), 123456, values, 0);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> lines = intact;
    if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the reader keeps none
    const int damages = static_cast<int>(random() % 4);
    for (int d = 0; d < damages; ++d) {
      std::string& line = lines[random() % lines.size()];
      switch (random() % 5) {
        case 0:
          if (!line.empty()) line[random() % line.size()] ^= static_cast<char>(1 << (random() % 8));
          break;
        case 1:
          line.insert(random() % (line.size() + 1), 1, random() % 2 ? '\r' : '\n');
          break;
        case 2:
          line.resize(random() % (line.size() + 1));
          break;
        case 3:
          line += std::string(1 + random() % 40, 'Z');
          break;
        default:
          line = withChecksum(line.substr(0, line.size() > 0 ? line.size() - 1 : 0) + "0");
      }
    }
    if (round % 3 == 0) lines.emplace_back();  // an empty line closing the response
    std::string joined;
    for (const std::string& line : lines) joined += line + '\r';
    lumo::CustomConnection in_place;
    lumo::CustomConnection copied;
    if (round % 7 == 0) {
      in_place.addReceiveData("\r");
      copied.addReceiveData("\r");
    }
    in_place.addReceiveLines(lines);
    copied.addReceiveData(joined);
    // A second call reads what the first left, as the player's capture does not but a
    // damaged response's reader may.
    for (int call = 0; call < 2; ++call) {
      ASSERT_EQ(receiveOnce(in_place), receiveOnce(copied))
          << "round " << round << " call " << call;
    }
  }
}

}  // namespace
