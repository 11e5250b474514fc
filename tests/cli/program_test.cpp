// The command line of every program: --help and --version end with 0, a wrong command line
// with 2 and a message that names the program and points to --help.
#include "cli/program.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <vector>

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome parse(std::vector<std::string> words) {
  rimo_cli::setProgramName("rimo-demo");
  CLI::App app("A demonstration.");
  rimo_cli::addVersionFlag(app);
  int count = 0;
  app.add_option("--count", count)->check(CLI::Range(1, 9));
  app.add_subcommand("sub", "A subcommand")->add_flag("--fast");
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(&word[0]);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = rimo_cli::parseCommandLine(app, static_cast<int>(argv.size()), argv.data());
  const std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

TEST(ProgramCommandLine, HelpAndVersionEndTheProgramWithSuccess) {
  const Outcome help = parse({"demo", "--help"});
  EXPECT_EQ(help.status, rimo_cli::kSuccess);
  EXPECT_NE(help.out.find("Usage: rimo-demo"), std::string::npos) << help.out;
  const Outcome sub_help = parse({"demo", "sub", "--help"});
  EXPECT_NE(sub_help.out.find("--fast"), std::string::npos) << sub_help.out;
  const Outcome version = parse({"demo", "--version"});
  EXPECT_EQ(version.status, rimo_cli::kSuccess);
  EXPECT_EQ(version.out, std::string("rimo-demo ") + rimo_cli::version() + "\n");
  EXPECT_EQ(parse({"demo", "--count", "3"}).status, -1) << "a good command line goes on";
}

TEST(ProgramCommandLine, AWrongCommandLineEndsWithUsageStatus) {
  const struct {
    std::vector<std::string> words;
    std::string first_line;
    std::string hint;
  } rows[] = {
      {{"demo", "--bogus"},
       "rimo-demo: The following argument was not expected: --bogus",
       "rimo-demo --help"},
      {{"demo", "--count", "x"},
       "rimo-demo: --count: Value x not in range 1 to 9",
       "rimo-demo --help"},
      {{"demo", "sub", "--slow"},
       "rimo-demo: The following argument was not expected: --slow",
       "rimo-demo sub --help"},
  };
  for (const auto& row : rows) {
    const Outcome run = parse(row.words);
    EXPECT_EQ(run.status, rimo_cli::kUsage) << row.first_line;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), row.first_line);
    EXPECT_NE(run.err.find("'" + row.hint + "'"), std::string::npos) << run.err;
  }
}

TEST(ProgramMessages, NameTheFileAndTheLine) {
  EXPECT_EQ(rimo_cli::located("a.log", 120, "checksum mismatch"), "a.log:120: checksum mismatch");
  EXPECT_EQ(rimo_cli::located("a.log", 0, "no such file"), "a.log: no such file");
}

}  // namespace
