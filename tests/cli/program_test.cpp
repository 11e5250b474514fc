// The command line of every program: --help and --version end with 0, a wrong command line
// with 2 and a message that names the program and points to --help.
#include "cli/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "forked_child.h"
#include "scratch_folder.h"

namespace {

struct Outcome {
  // Empty when the program is to go on, otherwise the status it should end with.
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Runs one command line through a small app with an option and two subcommands and returns what it
// printed. words is the function's own copy: argv needs writable characters, and its pointers stay
// valid as long as words is left unchanged. The first word stands where main() gets the program's
// name; the texts show the one given to setProgramName instead.
Outcome parse(std::vector<std::string> words) {
  rimo_cli::setProgramName("rimo-demo");
  CLI::App app("A demonstration.");
  rimo_cli::addVersionFlag(app);
  int count = 0;
  app.add_option("--count", count)->check(CLI::Range(1, 9));
  app.add_subcommand("sub", "A subcommand")->add_flag("--fast");
  app.add_subcommand("other", "Another one");
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(&word[0]);
  // Both captures are ended below whatever the status, since googletest allows one capture of a
  // stream at a time.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const std::optional<int> status =
      rimo_cli::parseCommandLine(app, static_cast<int>(argv.size()), argv.data());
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
  EXPECT_EQ(version.out, std::string("rimo-demo ") + rimo_cli::version() +
                             "\nCopyright (c) 2027 The Rimo Player developers.\n"
                             "Released under the MIT License: free to use, change and share, "
                             "with no warranty.\n");
  EXPECT_EQ(parse({"demo", "--count", "3"}).status, std::nullopt) << "a good command line goes on";
}

// The first line of the message is compared whole, while the hint may stand anywhere in the text.
// The hint follows the place of the mistake: a wrong flag after sub points to the help of sub, not
// to that of the program.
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
      {{"demo", "bogus"},
       "rimo-demo: bogus is no subcommand; the subcommands are sub or other",
       "rimo-demo --help"},
  };
  for (const auto& row : rows) {
    const Outcome run = parse(row.words);
    EXPECT_EQ(run.status, rimo_cli::kUsage) << row.first_line;
    // Without a line break find gives npos, and substr then takes the whole text.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), row.first_line);
    EXPECT_NE(run.err.find("'" + row.hint + "'"), std::string::npos) << run.err;
  }
}

// A program whose subcommand is missing names the ones there are.
TEST(ProgramCommandLine, AMissingSubcommandIsNamedWithTheSubcommands) {
  rimo_cli::setProgramName("rimo-demo");
  CLI::App app("A demonstration.");
  app.require_subcommand(1);
  app.add_subcommand("info", "");
  app.add_subcommand("check", "");
  // With three names the list needs a comma as well as the "or"; the two names in parse() need
  // only the "or".
  app.add_subcommand("export", "");
  std::string word = "demo";
  // The array ends with a null pointer, as main()'s does; the count of 1 leaves it out.
  char* argv[] = {&word[0], nullptr};
  testing::internal::CaptureStderr();
  EXPECT_EQ(rimo_cli::parseCommandLine(app, 1, argv), rimo_cli::kUsage);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.substr(0, err.find('\n')),
            "rimo-demo: a subcommand is required: info, check or export");
}

// A status ends a program as its code says, a failure told once on standard error.
TEST(ProgramMessages, AStatusEndsTheProgramWithItsCodeAndItsText) {
  rimo_cli::setProgramName("rimo-demo");
  const struct {
    const char* name;
    rimo_status::Status status;
    int exit_status;
    std::string err;
  } rows[] = {
      {"done", rimo_status::Status(), rimo_cli::kSuccess, ""},
      {"problem", rimo_status::Status::problem("a.log: holds no scans"), rimo_cli::kProblem,
       "rimo-demo: a.log: holds no scans\n"},
      {"usage", rimo_status::Status::usage("a.log: no such file"), rimo_cli::kUsage,
       "rimo-demo: a.log: no such file\n"},
  };
  // The error text is compared whole, so a message printed twice, or anything printed on success,
  // fails the row.
  for (const auto& row : rows) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(rimo_cli::exitWith(row.status), row.exit_status) << row.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.err) << row.name;
  }
}

TEST(ProgramMessages, NameTheFileAndTheLine) {
  EXPECT_EQ(rimo_cli::located("a.log", 120, "checksum mismatch"), "a.log:120: checksum mismatch");
  EXPECT_EQ(rimo_cli::located("a.log", 0, "no such file"), "a.log: no such file");
}

// What the program wrote to standard output and error, in a child process whose standard
// output is `out`, and how it ended.
struct Ended {
  ChildEnd end;
  std::string err;
};

// The redirecting is done in the child, so the standard streams of the test process stay as they
// are. The child's standard error goes to a file, which is read after runForked returns and before
// folder goes out of scope.
Ended runMainInto(const char* out, int (*run)(int, char**)) {
  ScratchFolder folder("cli-run-main");
  const std::string err_path = folder.file("err");
  Ended ended;
  ended.end = runForked([out, run, &err_path] {
    // Opened without O_CREAT, so out has to exist already, as the devices passed below do.
    const int out_fd = ::open(out, O_WRONLY);
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 90 reports that the set-up failed; run is then not called.
    if (out_fd < 0 || err_fd < 0) return 90;
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    rimo_cli::setProgramName("rimo-demo");
    std::string word = "demo";
    char* argv[] = {&word[0], nullptr};
    return rimo_cli::runMain(1, argv, run);
  });
  std::ifstream text(err_path);
  ended.err.assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
  return ended;
}

int printsAndSucceeds(int, char**) {
  // The line break does not ask for a flush, so a failed write may show only after this function
  // has returned.
  std::cout << "a line\n";
  return rimo_cli::kSuccess;
}

// More than a buffer holds: some of it is written (and fails) while the program runs.
int printsMuchAndFindsAProblem(int, char**) {
  // This makes 1,088,890 bytes: 600,000 for the word, space and line break of the 100,000 lines,
  // and 488,890 digits.
  for (int i = 0; i < 100000; ++i) std::cout << "line " << i << "\n";
  return rimo_cli::kProblem;
}

int printsAndRefusesItsCommandLine(int, char**) {
  // std::endl flushes, so here the write is tried before the status is returned.
  std::cout << "a line" << std::endl;
  return rimo_cli::kUsage;
}

// Each program runs twice: writes to /dev/full fail for lack of space, those to /dev/null succeed.
// Together the runs show that a failed write turns success into a problem but leaves the other two
// statuses as they were.
TEST(ProgramStandardOutput, AFailedWriteIsAProblemWithItsReason) {
  const struct {
    const char* name;
    int (*run)(int, char**);
    int written;  // its status when the writes succeed
    int not_written;
  } rows[] = {
      {"success becomes a problem", printsAndSucceeds, rimo_cli::kSuccess, rimo_cli::kProblem},
      {"a problem stays one", printsMuchAndFindsAProblem, rimo_cli::kProblem, rimo_cli::kProblem},
      {"a wrong command line stays one", printsAndRefusesItsCommandLine, rimo_cli::kUsage,
       rimo_cli::kUsage},
  };
  for (const auto& row : rows) {
    const Ended full = runMainInto("/dev/full", row.run);
    EXPECT_EQ(full.end.status, row.not_written) << row.name << ": " << full.end.text();
    // Compared whole, so the failure has to be told exactly once, even by the program that prints
    // far more than one buffer.
    EXPECT_EQ(full.err, "rimo-demo: standard output: cannot be written: No space left on device\n")
        << row.name;
    const Ended written = runMainInto("/dev/null", row.run);
    EXPECT_EQ(written.end.status, row.written) << row.name << ": " << written.end.text();
    EXPECT_EQ(written.err, "") << row.name;
  }
}

}  // namespace
