// What a recorded response is by its echo and its count of lines: the one classification
// the log's feeder dispatches by and the recorder counts scans by.
#include <lumo/protocol/response_lines.h>

#include <gtest/gtest.h>

namespace {

using lumo::ResponseKind;

struct KindCase {
  const char* name;
  std::string echo;
  std::size_t lines;
  ResponseKind kind;
};
void PrintTo(const KindCase& row, std::ostream* out) { *out << row.name; }

class ResponseKinds : public testing::TestWithParam<KindCase> {};

TEST_P(ResponseKinds, ByTheEchoAndTheCountOfLines) {
  EXPECT_EQ(lumo::responseKind(GetParam().echo, GetParam().lines), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ResponseKinds,
    testing::Values(KindCase{"LaserOn", "BM", 2, ResponseKind::LaserOn},
                    KindCase{"Parameters", "PP", 10, ResponseKind::Parameter},
                    KindCase{"SingleScan", "GD0044072501", 5, ResponseKind::RangeData},
                    // A single scan cut short is still one, to be found truncated.
                    KindCase{"SingleScanOfTwoLines", "GD0044072501", 2, ResponseKind::RangeData},
                    KindCase{"StreamTaken", "MD0044072501000", 2, ResponseKind::Acknowledgement},
                    KindCase{"StreamTakenWithoutStatus", "MD0044072501000", 1,
                             ResponseKind::Acknowledgement},
                    KindCase{"StreamScan", "MD0044072501099", 3, ResponseKind::RangeData},
                    KindCase{"Quit", "QT", 2, ResponseKind::Other},
                    KindCase{"Version", "VV", 7, ResponseKind::Other},
                    KindCase{"EmptyEcho", "", 3, ResponseKind::Other},
                    // Only the first characters name the request: a lower-case echo is none.
                    KindCase{"LowerCase", "gd0044072501", 5, ResponseKind::Other}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BeginsWith, ComparesTheFirstCharactersOnly) {
  EXPECT_TRUE(lumo::beginsWith("00P", "00"));
  EXPECT_TRUE(lumo::beginsWith("00", "00"));
  EXPECT_TRUE(lumo::beginsWith("anything", ""));
  EXPECT_FALSE(lumo::beginsWith("0", "00")) << "a line shorter than the text";
  EXPECT_FALSE(lumo::beginsWith("99b", "00"));
}

}  // namespace
