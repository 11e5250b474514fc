// The shared encoder must write exactly what a sensor sends: every other test trusts it.
#include "encoder/rimo_encoder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <lumo/connection/custom_connection.h>
#include <lumo/protocol/rimo_handler.h>

namespace {

// The values fit the sum of the character codes, its low six bits, plus '0'. For "00": 48 + 48 =
// 96, 96 & 63 = 32, 32 + 48 = 80, 'P'. For "DMIN:20" the sum is 452, which leaves 4 and gives '4'.
TEST(Encoder, ChecksumCharactersOfKnownLines) {
  EXPECT_EQ(rimo_encoder::checksum("00"), 'P');
  EXPECT_EQ(rimo_encoder::checksum("99"), 'b');
  EXPECT_EQ(rimo_encoder::checksum("02"), 'R');
  EXPECT_EQ(rimo_encoder::checksum("abc"), 'V');
  EXPECT_EQ(rimo_encoder::checksum("DMIN:20"), '4');
}

// The protocol reads a status line's two characters as a hexadecimal number; each line the
// encoder writes reads back, through the protocol's own exchange, as the status it was
// written for.
TEST(Encoder, StatusLinesReadBackAsTheirStatus) {
  const struct {
    int status;
    const char* digits;
  } rows[] = {{0, "00"}, {2, "02"}, {14, "0E"}, {16, "10"}, {0x99, "99"}, {255, "FF"}};
  // 14 needs a leading zero and a capital letter, and 16 written as "10" tells hexadecimal from
  // decimal.
  for (const auto& row : rows) {
    const std::string line = rimo_encoder::statusLine(row.status);
    EXPECT_EQ(line, rimo_encoder::withChecksum(row.digits)) << row.status;

    lumo::CustomConnection connection;
    lumo::RimoHandler handler;
    handler.setConnection(&connection);
    connection.addReceiveData(rimo_encoder::wire(rimo_encoder::simpleResponse("BM", row.status)));
    // Not a status of any row, so a transact() that leaves it untouched fails the comparison.
    int status = -1;
    // Passed without a length, so -1 closes the list. Rows other than 0 are not on it; their
    // status must come out all the same, which is why the result of transact() is not looked at.
    const signed char accept_zero[] = {0, -1};
    handler.transact(status, "BM\r", accept_zero, nullptr);
    EXPECT_EQ(status, row.status) << line;
  }
  EXPECT_EQ(rimo_encoder::statusLine(0), "00P");
  EXPECT_EQ(rimo_encoder::statusLine(rimo_encoder::kScanStatus), "99b");
}

TEST(Encoder, SixBitCharacters) {
  // 3906 = 0 * 4096 + 61 * 64 + 2, and each digit is added to '0': '0', 'm' (48 + 61 = 109), '2'.
  EXPECT_EQ(rimo_encoder::encode(3906, 3), "0m2");
  EXPECT_EQ(rimo_encoder::encode(4095, 2), "oo");
  EXPECT_EQ(rimo_encoder::encode(16777215, 4), "oooo");
  EXPECT_EQ(rimo_encoder::encode(0, 4), "0000");
}

TEST(Encoder, DefaultParameterResponseMatchesThePlayersCannedLines) {
  const std::vector<std::string> expected{
      "PP",
      "00P",
      "MODL:DAX-17KQ(Velmar Systems Co.,Ltd.);" +
          std::string(1, rimo_encoder::checksum("MODL:DAX-17KQ(Velmar Systems Co.,Ltd.)")),
      "DMIN:20;4",
      "DMAX:5600;_",
      "ARES:1024;\\",
      "AMIN:44;7",
      "AMAX:725;o",
      "AFRT:384;6",
      "SCAN:600;e"};
  // The character after each semicolon is the checksum of the text before it, without the
  // semicolon: "DMIN:20" gives '4'.
  EXPECT_EQ(rimo_encoder::parameterResponse(rimo_encoder::defaultParameter()), expected);
}

TEST(Encoder, ScanResponseLayout) {
  rimo_encoder::RangeEcho echo;  // GD 44..725, grouping 1
  // Both ends count: 725 - 44 + 1 = 682 values.
  std::vector<long> values(682, 1000);
  const auto lines = rimo_encoder::scanResponse(echo, 1234, values);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "GD0044072501");
  EXPECT_EQ(lines[1], "99b");
  EXPECT_EQ(lines[2], rimo_encoder::withChecksum(rimo_encoder::encode(1234, 4)));
  size_t characters = 0;
  for (size_t i = 3; i < lines.size(); ++i) {
    // At most 64 characters of data and one checksum.
    EXPECT_LE(lines[i].size(), 65u);
    EXPECT_EQ(lines[i].back(), rimo_encoder::checksum(lines[i].substr(0, lines[i].size() - 1)));
    characters += lines[i].size() - 1;
  }
  // The checksums are left out of the sum: 682 values of three characters make 2046, so none is
  // lost or doubled where a line breaks.
  EXPECT_EQ(characters, values.size() * 3);
}

TEST(Encoder, ContinuousEchoCarriesSkipAndCount) {
  rimo_encoder::RangeEcho echo{"MD", 0, 768, 2, 1, 7};
  // Start 0000, end 0768, grouping 02, skip 1, count 07, each padded to its fixed width.
  EXPECT_EQ(rimo_encoder::echoText(echo), "MD0000076802107");
  EXPECT_EQ(rimo_encoder::valueWidth(echo), 3);
  echo.command = "MS";
  EXPECT_EQ(rimo_encoder::valueWidth(echo), 2);
}

TEST(Encoder, WireAndLogFormats) {
  // The second line end is the empty line that closes a response.
  EXPECT_EQ(rimo_encoder::wire({"QT", "00P"}, '\r'), "QT\r00P\r\r");
  std::ostringstream log;
  rimo_encoder::LogWriter writer(log);
  writer.block({"BM", "00P"});
  writer.block({"QT", "00P"});
  EXPECT_EQ(log.str(), "BM\n00P\n\nQT\n00P\n\n");
}

}  // namespace
