// The line checksum and the six-bits-per-character number decoding.

#include <lumo/protocol/encoding.h>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "encoder/rimo_encoder.h"
#include "encoding_p.h"

namespace {

struct ChecksumCase {
  const char* name;
  std::string text;
  int count;
  char checksum;
  bool matches;
};
void PrintTo(const ChecksumCase& row, std::ostream* out) { *out << row.name; }

class CheckSumTest : public testing::TestWithParam<ChecksumCase> {};

// "00" sums to 0x60, whose low six bits are 0x20; adding 0x30 gives 0x50, 'P'. "99" sums to 0x72,
// which gives 0x32 and then 0x62, 'b'. Two bytes of 0x80 sum to 256, whose low six bits are zero,
// so the character is '0'.
TEST_P(CheckSumTest, ComparesTheLowSixBitsOfTheByteSumPlus0x30) {
  const ChecksumCase& c = GetParam();
  EXPECT_EQ(lumo::checkSum(c.text.data(), c.count, c.checksum), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CheckSumTest,
    testing::Values(ChecksumCase{"Status00", "00", 2, 'P', true},
                    ChecksumCase{"Status99", "99", 2, 'b', true},
                    ChecksumCase{"Status02", "02", 2, 'R', true},
                    ChecksumCase{"Letters", "abc", 3, 'V', true},
                    ChecksumCase{"ParameterText", "DMIN:20", 7, '4', true},
                    ChecksumCase{"WrongCharacter", "00", 2, 'Q', false},
                    ChecksumCase{"CountCoversOnlyThePrefix", "00xyz", 2, 'P', true},
                    ChecksumCase{"NothingCovered", "", 0, '0', true},
                    ChecksumCase{"NegativeCountCoversNothing", "00", -3, '0', true},
                    // Bytes with the high bit set count as 128..255, not as negatives.
                    ChecksumCase{"HighByte", "\xff", 1, 'o', true},
                    ChecksumCase{"HighBytesWrapTheSum", "\x80\x80", 2, '0', true},
                    ChecksumCase{"NulIsCounted", std::string("0\0", 2), 2, '`', true}),
    [](const testing::TestParamInfo<ChecksumCase>& instance) { return instance.param.name; });

TEST(CheckSumTest, AgreesWithTheEncoderOnEveryByteValue) {
  for (int byte = 0; byte < 256; ++byte) {
    // The byte under test stands between two others, so a NUL must not cut off what follows it.
    const std::string text{'A', static_cast<char>(byte), 'z'};
    EXPECT_TRUE(lumo::checkSum(text.data(), 3, rimo_encoder::checksum(text))) << "byte " << byte;
  }
}

// The sum is taken several bytes at a time: whatever the length, the alignment and the
// bytes (0xff everywhere loads every partial sum the most), it must equal the plain sum.
TEST(CheckSumTest, LongTextsAgreeWithThePlainByteSum) {
  // The fixed seed gives the same noise in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(800, '\0');
  for (char& ch : noise) ch = static_cast<char>(random());
  for (const std::string& bytes : {std::string(800, '\xff'), std::string(800, '\0'), noise}) {
    // Eight offsets cover the start positions within an eight-byte word, and the counts from 0 up
    // cover each leftover length behind whole words.
    for (int offset = 0; offset < 8; ++offset) {
      for (int count = 0; count + offset <= 792; ++count) {
        const char* text = bytes.data() + offset;
        unsigned sum = 0;
        for (int i = 0; i < count; ++i) sum += static_cast<unsigned char>(text[i]);
        const char expected = static_cast<char>((sum & 0x3f) + 0x30);
        // ASSERT ends the test at the first mismatch; EXPECT could print thousands of lines from
        // this loop.
        ASSERT_EQ(lumo::checksumCharacter(text, count), expected)
            << "byte " << static_cast<int>(bytes[0]) << " offset " << offset << " count " << count;
      }
    }
  }
}

// A line holds when its checksum does and each of its characters is a code character;
// the flips a sum modulo 64 cannot see (0x40, 0x80) always leave the code.
struct LineCase {
  const char* name;
  std::string line;
  bool intact;
};
void PrintTo(const LineCase& row, std::ostream* out) { *out << row.name; }

class IntactLine : public testing::TestWithParam<LineCase> {};

TEST_P(IntactLine, NeedsItsChecksumAndCodeCharactersOnly) {
  const LineCase& row = GetParam();
  EXPECT_EQ(lumo::isIntactLine(row.line.data(), static_cast<int>(row.line.size())), row.intact);
}

std::string flipped(std::string line, std::size_t at, int bits) {
  line[at] = static_cast<char>(line[at] ^ bits);
  return line;
}

const std::string kDataLine = rimo_encoder::withChecksum("0m20oo1Hm0:<0Oo0;n0Mn0Ec0<K");

INSTANTIATE_TEST_SUITE_P(
    Lines, IntactLine,
    testing::Values(LineCase{"Status00", "00P", true}, LineCase{"Status99", "99b", true},
                    LineCase{"DataLine", kDataLine, true}, LineCase{"OnlyItsChecksum", "0", true},
                    LineCase{"Empty", "", false}, LineCase{"WrongChecksum", "00Q", false},
                    LineCase{"Bit40InTheFirstCharacter", flipped(kDataLine, 0, 0x40), false},
                    LineCase{"Bit40InTheTail", flipped(kDataLine, 25, 0x40), false},
                    LineCase{"Bit80", flipped(kDataLine, 9, 0x80), false},
                    LineCase{"BitsC0", flipped(kDataLine, 14, 0xc0), false},
                    LineCase{"NulWithItsChecksum", rimo_encoder::withChecksum(std::string(6, '\0')),
                             false},
                    LineCase{"LetterBeyondTheCode", rimo_encoder::withChecksum("0p0"), false},
                    LineCase{"SlashBelowTheCode", rimo_encoder::withChecksum("0/0"), false}),
    [](const testing::TestParamInfo<LineCase>& instance) { return instance.param.name; });

// Every byte value at every place of lines of every length up to three words: the bytes
// are checked eight at a time, and the ones after the last whole word one by one.
TEST(IntactLine, EachByteAtEachPlaceIsCodeExactlyFrom0x30To0x6F) {
  for (int length = 1; length <= 24; ++length) {
    for (int at = 0; at < length; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(static_cast<std::size_t>(length), 'K');
        text[static_cast<std::size_t>(at)] = static_cast<char>(byte);
        const bool code = byte >= 0x30 && byte <= 0x6f;
        ASSERT_EQ(lumo::isCodeText(text.data(), length), code)
            << "length " << length << " at " << at << " byte " << byte;
        const std::string line = rimo_encoder::withChecksum(text);
        ASSERT_EQ(lumo::isIntactLine(line.data(), length + 1), code)
            << "length " << length << " at " << at << " byte " << byte;
      }
    }
  }
}

struct DecodeCase {
  const char* name;
  std::string text;
  int count;
  long value;
};
void PrintTo(const DecodeCase& row, std::ostream* out) { *out << row.name; }

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

// "0m2" has the digits 0, 61 and 2, so 61 * 64 + 2 = 3906. The digits are joined by OR, which
// shows only outside the valid range: "1p" is 64 | 64 = 64, where a sum would give 128, and the -1
// of '/' in "oo/" covers all the bits above it.
TEST_P(DecodeTest, ReadsSixBitsPerCharacterMostSignificantFirst) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(lumo::decode(c.text.data(), c.count), c.value);
}

INSTANTIATE_TEST_SUITE_P(ValidCharacters, DecodeTest,
                         testing::Values(DecodeCase{"ThreeCharacters", "0m2", 3, 3906},
                                         DecodeCase{"TwoCharacterMaximum", "oo", 2, 4095},
                                         DecodeCase{"FourCharacterMaximum", "oooo", 4, 16777215},
                                         DecodeCase{"NoCharacters", "", 0, 0},
                                         DecodeCase{"NegativeCount", "oo", -1, 0},
                                         DecodeCase{"OneDigit", "1", 1, 1},
                                         DecodeCase{"SecondDigitWeighs64", "10", 2, 64},
                                         DecodeCase{"CountLimitsTheCharacters", "0m2oo", 3, 3906}),
                         [](const testing::TestParamInfo<DecodeCase>& instance) {
                           return instance.param.name;
                         });

// Characters outside 0x30..0x6F are not rejected: the digit is (character - 0x30) of a
// signed byte, so below 0x30 it is negative and sets every higher bit, and above 0x6F it
// spills into the next digit's bits.
INSTANTIATE_TEST_SUITE_P(
    OutOfRangeCharacters, DecodeTest,
    testing::Values(DecodeCase{"SlashIsMinusOne", "/", 1, -1},
                    DecodeCase{"NulIsMinus48", std::string(1, '\0'), 1, -48},
                    DecodeCase{"HighByteFFIsMinus49", "\xff", 1, -49},
                    DecodeCase{"HighByte80IsMinus176", "\x80", 1, -176},
                    DecodeCase{"LowercasePIs64", "p", 1, 64}, DecodeCase{"DelIs79", "\x7f", 1, 79},
                    DecodeCase{"NegativeLastDigitHidesTheHigherOnes", "oo/", 3, -1},
                    DecodeCase{"NegativeFirstDigitShiftsUp", "/0", 2, -64},
                    DecodeCase{"SpillOverlapsTheHigherDigit", "1p", 2, 64},
                    DecodeCase{"HighByteThenZeros",
                               "\xff"
                               "00",
                               3, -49 * 4096}),
    [](const testing::TestParamInfo<DecodeCase>& instance) { return instance.param.name; });

// Three characters hold 18 bits and two hold 12, so the loop covers all 262144 values of the
// longer form and stops checking the shorter one after 4095.
TEST(DecodeTest, ReversesTheEncoderForEveryTwoAndThreeCharacterValue) {
  for (long value = 0; value < (1L << 18); ++value) {
    const std::string three = rimo_encoder::encode(value, 3);
    ASSERT_EQ(lumo::decode(three.data(), 3), value) << three;
    if (value < (1L << 12)) {
      const std::string two = rimo_encoder::encode(value, 2);
      ASSERT_EQ(lumo::decode(two.data(), 2), value) << two;
    }
  }
}

TEST(DecodeTest, FourCharacterTimeStampsAcrossTheirRange) {
  // 63 and 64, and 262143 and 262144, lie on both sides of the point where one more character
  // becomes non-zero.
  for (long value : {0L, 1L, 63L, 64L, 4095L, 262143L, 262144L, 1000000L, 16777214L}) {
    const std::string text = rimo_encoder::encode(value, 4);
    EXPECT_EQ(lumo::decode(text.data(), 4), value) << text;
  }
}

// Run under the undefined-behaviour sanitizer, this walks every pair of byte values
// through the shifts; the low six bits always come from the last character.
TEST(DecodeTest, AnyBytesDecodeAndKeepTheLastDigitInTheLowBits) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      // The pair is repeated, so both bytes also pass through the larger shifts of the first two
      // characters.
      const char text[4] = {static_cast<char>(first), static_cast<char>(second),
                            static_cast<char>(first), static_cast<char>(second)};
      // The cast to signed char fixes the sign on platforms where plain char is unsigned. A NUL
      // gives -48, whose low six bits are 16.
      const long last_digit = static_cast<signed char>(text[3]) - 0x30;
      ASSERT_EQ(lumo::decode(text, 4) & 0x3f, last_digit & 0x3f) << first << " " << second;
    }
  }
}

// The range data's two- and three-character values are decoded by code of their own.
TEST(DecodeTest, FixedWidthValuesAgreeWithTheGeneralDecodeForAnyBytes) {
  // The third byte is taken from the edges only: both sides of the points where valid digits start
  // and end, and of 0x80, where a signed byte turns negative. All 256 would mean over 16 million
  // triples instead of 524288.
  const char thirds[] = {'\0', '/', '0', 'o', 'p', '\x7f', '\x80', '\xff'};
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const char pair[2] = {static_cast<char>(first), static_cast<char>(second)};
      // decodeValue has its width fixed at compile time and decodeCharacters takes it at run time;
      // a change to how one treats negative or spilling digits must be made in the other as well.
      ASSERT_EQ(lumo::decodeValue<2>(pair), lumo::decodeCharacters(pair, 2))
          << first << " " << second;
      for (char third : thirds) {
        const char triple[3] = {pair[0], pair[1], third};
        ASSERT_EQ(lumo::decodeValue<3>(triple), lumo::decodeCharacters(triple, 3))
            << first << " " << second << " " << static_cast<int>(third);
      }
    }
  }
}

}  // namespace
