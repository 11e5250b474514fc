// The line rate of the programs that run a sensor: only a rate the connect finds a sensor
// at is taken, and the texts name the library's list.
#include "cli/baudrate_option.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <vector>

#include <lumo/protocol/baudrates.h>

namespace {

struct RateCase {
  const char* name;
  std::vector<std::string> words;
  bool taken;
  long rate;  // after the parse, when taken
};
void PrintTo(const RateCase& row, std::ostream* out) { *out << row.name; }

class BaudrateOption : public testing::TestWithParam<RateCase> {};

TEST_P(BaudrateOption, TakesOnlyTheRatesASensorIsFoundAt) {
  CLI::App app("A demonstration.");
  long rate = lumo::kDefaultBaudrate;
  rimo_cli::addBaudrateOption(app, rate);
  std::vector<std::string> words = GetParam().words;
  std::reverse(words.begin(), words.end());  // CLI11 parses a vector from its back
  bool taken = true;
  try {
    app.parse(words);
  } catch (const CLI::ParseError&) {
    taken = false;
  }
  EXPECT_EQ(taken, GetParam().taken);
  if (GetParam().taken) {
    EXPECT_EQ(rate, GetParam().rate);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, BaudrateOption,
                         testing::Values(RateCase{"NotGiven", {}, true, 115200},
                                         RateCase{"Slowest", {"--baudrate", "19200"}, true, 19200},
                                         RateCase{"Middle", {"--baudrate", "38400"}, true, 38400},
                                         // A sensor keeps 57600 only until it is switched off.
                                         RateCase{"Switchable", {"--baudrate", "57600"}, false, 0},
                                         RateCase{"NoNumber", {"--baudrate", "fast"}, false, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BaudrateOption, TheHelpNamesTheListAndTheDefault) {
  EXPECT_EQ(rimo_cli::sensorBaudrates(), "19200, 38400 or 115200");
  CLI::App app("A demonstration.");
  long rate = lumo::kDefaultBaudrate;
  rimo_cli::addBaudrateOption(app, rate);
  EXPECT_NE(app.help().find("The line rate to run at: 19200, 38400 or 115200 (115200); the rate "
                            "the sensor answers at is found first"),
            std::string::npos)
      << app.help();
}

}  // namespace
