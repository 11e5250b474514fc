// Which line of a "PP" response is damaged: what the log tools name, although the handler
// takes the values of such a block as they are.

#include <lumo/protocol/parameter_response.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "encoder/rimo_encoder.h"

namespace {

using Lines = std::vector<std::string>;

struct DamageCase {
  const char* name;
  std::size_t line;  // replaced, from 0 (the echo)
  std::string text;  // its new text; "" keeps it
  int bits;          // then flipped at `at`, unless 0
  std::size_t at;
  int damaged;  // what firstDamagedParameterLine gives
};
void PrintTo(const DamageCase& row, std::ostream* out) { *out << row.name; }

Lines response(const DamageCase& row) {
  Lines lines = rimo_encoder::parameterResponse(rimo_encoder::defaultParameter());
  std::string& line = lines[row.line];
  if (!row.text.empty()) line = row.text;
  if (row.bits != 0) line[row.at] = static_cast<char>(line[row.at] ^ row.bits);
  return lines;
}

class DamagedParameterLine : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedParameterLine, IsTheFirstThatFailsItsTests) {
  EXPECT_EQ(lumo::firstDamagedParameterLine(response(GetParam())), GetParam().damaged);
}

// Lines: 0 "PP", 1 "00P", 2 MODL, 3 DMIN, 4 DMAX, 5 ARES, 6 AMIN, 7 AMAX, 8 AFRT, 9 SCAN.
INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedParameterLine,
    testing::Values(
        DamageCase{"Intact", 0, "", 0, 0, -1}, DamageCase{"StatusChecksum", 1, "00Q", 0, 0, 1},
        DamageCase{"StatusBit40", 1, "", 0x40, 1, 1},
        DamageCase{"StatusOfTwoCharacters", 1, "00", 0, 0, 1},
        DamageCase{"ValueChecksum", 4, "DMAX:3000;X", 0, 0, 4},
        // The flips a sum modulo 64 cannot see: the checksum holds, the code does not.
        DamageCase{"DigitBit40", 4, "", 0x40, 6, 4}, DamageCase{"DigitBit80", 5, "", 0x80, 5, 5},
        DamageCase{"KeyBit80", 9, "", 0x80, 0, 9}, DamageCase{"SemicolonBit40", 6, "", 0x40, 7, 6},
        DamageCase{"ModelKeyBit40", 2, "", 0x40, 1, 2},
        // The model's text is the maker's: whatever it holds, only its checksum tells.
        DamageCase{"ModelTextBit80", 2, "", 0x80, 9, -1},
        DamageCase{"ModelTextControlCharacter", 2, "", 0x40, 5, -1},
        DamageCase{"ModelTextChecksum", 2, "", 0x01, 9, 2},
        DamageCase{"NoSemicolon", 7, "AMAX:725o", 0, 0, 7},
        DamageCase{"NoChecksum", 8, "AFRT:384;", 0, 0, 8},
        DamageCase{"DigitChangedUnderItsOldChecksum", 3, "DMIN:21;4", 0, 0, 3}),
    [](const testing::TestParamInfo<DamageCase>& instance) { return instance.param.name; });

// The model's text is the maker's: spaces, punctuation and lower-case letters hold.
TEST(DamagedParameterLine, AModelOfPrintableTextHolds) {
  Lines lines = rimo_encoder::parameterResponse(rimo_encoder::defaultParameter());
  lines[2] = "MODL:CARMEN FLASER (recorded);";
  lines[2] += rimo_encoder::checksum("MODL:CARMEN FLASER (recorded)");
  EXPECT_EQ(lumo::firstDamagedParameterLine(lines), -1);
  lines[2] = "MODL:;";
  lines[2] += rimo_encoder::checksum("MODL:");
  EXPECT_EQ(lumo::firstDamagedParameterLine(lines), -1) << "an empty model";
}

}  // namespace
