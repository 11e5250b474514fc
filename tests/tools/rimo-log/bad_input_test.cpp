// rimo-log on bad input and bad command lines: a clear message naming the file, the exit
// status scripts rely on, never a hang; a failed export leaves no file behind and an
// existing output is replaced only with --force.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "forked_child.h"
#include "scratch_folder.h"
#include "test_logs.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh scratch folder holding the same inputs: things that are no log, logs
// without scans, and a.log with three good scans. Tests run the tool there and then ask
// newEntries() what it left behind.
class BadInput : public testing::Test {
 protected:
  BadInput() {
    fs::create_directory(folder_.path() / "folder");
    ::mkfifo(folder_.file("pipe").c_str(), 0600);
    // Two plain replies make a log with blocks in it, none of them a scan.
    TestLog no_scans;
    no_scans.block(rimo_encoder::simpleResponse("QT"));
    no_scans.block(rimo_encoder::simpleResponse("VV"));
    folder_.write("no-scans.log", no_scans.text());
    folder_.write("empty.log", "");
    // Bytes that are no log at all: no block of theirs is a scan.
    std::string noise;
    // Repeatable noise: the values run from 0 to 250 and begin 0, 138, 25, so every run of the
    // test sees the same bytes.
    for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 7919) % 251);
    folder_.write("noise.log", noise);
    TestLog log;
    log.block(rimo_encoder::simpleResponse("BM"));
    // Scans 0, 1 and 2, stamped 0, 100 and 200 ms. The tests on ranges rely on scan 2 being the
    // last.
    for (int i = 0; i < 3; ++i)
      log.scan(rimo_encoder::rangeEcho("GD"), 100 * i, roomValues(682, i));
    folder_.write("a.log", log.text());
  }

  // The tool works inside the scratch folder, so tests pass bare names such as a.log and can
  // compare messages word for word.
  ToolRun run(const std::vector<std::string>& args) {
    return runTool(args, folder_.path().string(), true, 30);
  }

  // The folder's entries but the fixture's own.
  std::vector<std::string> newEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      const std::string name = entry.path().filename().string();
      // Any name containing .log is passed over, which also covers the damaged.log and link.log
      // that single tests add.
      if (name != "folder" && name != "pipe" && name.find(".log") == std::string::npos) {
        names.push_back(name);
      }
    }
    return names;
  }

  ScratchFolder folder_{"rimo-log-bad-input"};
};

// Crosses each unusable input with each way of reading it. The pipe matters most: opening one for
// reading normally blocks until a writer comes, so the tool has to recognise it beforehand.
TEST_F(BadInput, FilesThatAreNoLogNameTheFileAndEndWithStatusTwo) {
  const struct {
    const char* file;
    const char* why;
  } files[] = {
      {"missing.log", "no such file"},
      {"folder", "is a folder, not a file"},
      {"pipe", "is not a regular file (a pipe or a device)"},
  };
  std::vector<std::vector<std::string>> commands = {
      {"info"}, {"info", "--json"}, {"check"}, {"export"}, {"export", "-o", "out.csv"}};
  if (RIMO_LOG_HAS_RENDER) commands.push_back({"render", "-o", "out.png"});
  for (const auto& file : files) {
    // Taken by value, because the file name is inserted into the command and the list serves the
    // next file again.
    for (std::vector<std::string> command : commands) {
      // The input goes right behind the subcommand: export -o out.csv becomes export pipe -o
      // out.csv.
      command.insert(command.begin() + 1, file.file);
      const ToolRun result = run(command);
      SCOPED_TRACE(command[0] + " " + file.file);
      EXPECT_EQ(result.status, 2) << "never a hang, never a crash";
      EXPECT_EQ(result.err, std::string("rimo-log: ") + file.file + ": " + file.why + "\n");
      EXPECT_EQ(result.out, "");
    }
  }
  EXPECT_TRUE(newEntries().empty());
}

// Status 1 sets these apart from the inputs refused with 2: the file can be read, but there is
// nothing in it to work on.
TEST_F(BadInput, ALogWithoutScansIsAProblemAndExportsNothing) {
  for (const char* file : {"no-scans.log", "empty.log", "noise.log"}) {
    SCOPED_TRACE(file);
    const std::string message = std::string("rimo-log: ") + file + ": holds no scans\n";
    EXPECT_EQ(run({"check", file}).status, 1);
    const ToolRun info = run({"info", file});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.err, message);
    const ToolRun exported = run({"export", file, "-o", "out.csv"});
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(exported.err, message);
    // Without -o the cloud goes to standard output, where nothing could be taken back once
    // written; the lack of scans has to be known before the first byte.
    const ToolRun piped = run({"export", file, "--format", "ply"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "") << "no half cloud on standard output either";
    if (RIMO_LOG_HAS_RENDER) {
      EXPECT_EQ(run({"render", file, "-o", "out.png"}).status, 1);
    }
    // front() is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(newEntries().empty()) << newEntries().front();
  }
}

// Scans asked for beyond the end of the log are a wrong command line, and what was asked is
// not cut to what there is: nothing is written (to standard output, what went out before the
// end was found stays).
TEST_F(BadInput, ScansBeyondTheEndAreRefused) {
  // Ranges count from 0 and include both ends, so :3 asks for four scans and is reported as 0:3. A
  // range wholly beyond the log (5:9) gets another message than one that starts inside it (2:9).
  const struct {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{"export", "a.log", "--scans", "5:9", "-o", "out.csv"},
       "rimo-log: a.log: no scans in 5:9: the last is scan 2\n"},
      {{"export", "a.log", "--scans", "5:", "-o", "out.csv"},
       "rimo-log: a.log: no scans from scan 5 on: the last is scan 2\n"},
      {{"export", "a.log", "--scans", "2:9", "-o", "out.csv"},
       "rimo-log: a.log: scans 2:9 run past the end: the last is scan 2\n"},
      {{"export", "a.log", "--scans", ":3", "-o", "out.csv"},
       "rimo-log: a.log: scans 0:3 run past the end: the last is scan 2\n"},
      {{"export", "a.log", "--scans", "1:4", "--format", "ply"},
       "rimo-log: a.log: scans 1:4 run past the end: the last is scan 2\n"},
      {{"render", "a.log", "--scans", "1:4", "-o", "f-%d.png"},
       "rimo-log: a.log: scans 1:4 run past the end: the last is scan 2\n"},
      {{"render", "a.log", "--scan", "3", "-o", "f.png"},
       "rimo-log: a.log: no scan 3: the last is scan 2\n"},
  };
  for (const auto& row : rows) {
    if (row.args[0] == "render" && !RIMO_LOG_HAS_RENDER) continue;
    const ToolRun result = run(row.args);
    EXPECT_EQ(result.status, 2) << row.args[3];
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.out, "") << row.args[3] << ": the cloud's pass that counts finds it first";
    EXPECT_TRUE(newEntries().empty()) << row.args[3] << ": " << newEntries().front();
  }
  // The accepted counterparts: the whole log, an open end, a single scan, and a range ending
  // exactly at the last scan.
  for (const char* within : {"0:2", "2:", "2", "1:2"}) {
    EXPECT_EQ(run({"export", "a.log", "--scans", within}).status, 0) << within;
  }
}

// Three runs against the same existing file: refused without --force, kept when a forced run
// fails, replaced when one succeeds.
TEST_F(BadInput, AnExistingOutputIsReplacedOnlyWithForce) {
  folder_.write("out.csv", "an earlier export\n");
  const ToolRun refused = run({"export", "a.log", "-o", "out.csv"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "rimo-log: out.csv: already exists (--force replaces it)\n");
  EXPECT_EQ(readWhole(folder_.file("out.csv")), "an earlier export\n");

  // --force permits the replacement, but the old file may only give way once the new export is
  // complete.
  const ToolRun failed = run({"export", "no-scans.log", "-o", "out.csv", "--force"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(readWhole(folder_.file("out.csv")), "an earlier export\n") << "a failed run keeps it";

  EXPECT_EQ(run({"export", "a.log", "-o", "out.csv", "--force"}).status, 0);
  // rfind from position 0 tests for a prefix: the file must now begin with the CSV header.
  EXPECT_EQ(readWhole(folder_.file("out.csv")).rfind("scan,timestamp_ms,", 0), 0u);
  // Also catches a temporary file left next to the finished export.
  EXPECT_EQ(newEntries(), std::vector<std::string>{"out.csv"}) << "no file beside it stays";
}

// An output refused as it is (a folder, with --force too) is a matter of the command line;
// one that cannot be written is a problem the work ran into.
TEST_F(BadInput, OutputsThatCannotBeWrittenEndWithStatusOneAndFoldersWithTwo) {
  // The missing folder is not created on the way. An existing folder is named as such even without
  // --force, instead of as an output that already exists.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } rows[] = {
      {{"export", "a.log", "-o", "missing/out.csv"},
       1,
       "rimo-log: missing/out.csv: cannot be written: No such file or directory\n"},
      {{"render", "a.log", "-o", "missing/out.png"},
       1,
       "rimo-log: missing/out.png: cannot be written: No such file or directory\n"},
      {{"export", "a.log", "-o", "folder", "--force"}, 2, "rimo-log: folder: is a folder\n"},
      {{"render", "a.log", "-o", "folder"}, 2, "rimo-log: folder: is a folder\n"},
      {{"render", "a.log", "-o", "folder", "--force"}, 2, "rimo-log: folder: is a folder\n"},
  };
  for (const auto& row : rows) {
    if (row.args[0] == "render" && !RIMO_LOG_HAS_RENDER) continue;
    const ToolRun result = run(row.args);
    EXPECT_EQ(result.status, row.status) << row.args[0] << " -o " << row.args[3];
    EXPECT_EQ(result.err, row.err);
  }
  EXPECT_TRUE(newEntries().empty());
}

// An export or a picture over its own log would replace the log: refused under any name,
// with --force too.
TEST_F(BadInput, TheLogIsNeverItsOwnOutput) {
  // Kept before the first run, so that every refusal can be checked against the untouched bytes.
  const std::string log = readWhole(folder_.file("a.log"));
  // Links without a suffix name a picture too.
  for (const char* link : {"link.log", "picture", "pic0"}) {
    // The relative target is resolved from the link's own folder, so each link leads to the a.log
    // beside it.
    fs::create_symlink("a.log", folder_.file(link));
  }
  // The last column is the name the message must use, which is the one given and not the file it
  // leads to. For pic%d that is the first picture's name, pic0. The row with ./a.log has no
  // --force and must still be told that it is the input, not merely that it exists.
  const struct {
    std::vector<std::string> args;
    std::string named;
  } rows[] = {
      {{"export", "a.log", "-o", "a.log", "--format", "csv", "--force"}, "a.log"},
      {{"export", "a.log", "-o", "link.log", "--format", "csv", "--force"}, "link.log"},
      {{"export", "a.log", "-o", "./a.log", "--format", "csv"}, "./a.log"},
      {{"render", "a.log", "-o", "picture", "--force"}, "picture"},
      {{"render", "a.log", "--scans", "0:2", "-o", "pic%d", "--force"}, "pic0"},
  };
  for (const auto& row : rows) {
    if (row.args[0] == "render" && !RIMO_LOG_HAS_RENDER) continue;
    const ToolRun result = run(row.args);
    EXPECT_EQ(result.status, 2) << row.named;
    EXPECT_EQ(result.err, "rimo-log: " + row.named + ": is the input itself; not replaced\n");
    EXPECT_EQ(readWhole(folder_.file("a.log")), log) << row.named;
  }
  // picture and pic0; link.log is passed over by newEntries(). A pic1 written before the refusal
  // would make three.
  EXPECT_EQ(newEntries().size(), 2u) << "the links alone";
  // The link must not have been swapped for a picture, which reading a.log alone would not show.
  EXPECT_TRUE(fs::is_symlink(folder_.file("picture")));
}

TEST_F(BadInput, OutputNamesOfNoFormatAreRefused) {
  // The last suffix decides, so out.csv.gz is judged by .gz, and it is quoted as typed, .JPG
  // included. The %0100d row has a valid suffix and fails on its width, 100 against the 20 digits
  // allowed.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{"export", "a.log", "-o", "out.xyz"},
       "rimo-log: out.xyz: the suffix .xyz names no format (.csv, .ndjson, .jsonl, .pcd, .ply, "
       ".bag; "
       "--format picks one)\n"},
      {{"export", "a.log", "-o", "out.csv.gz"},
       "rimo-log: out.csv.gz: the suffix .gz names no format (.csv, .ndjson, .jsonl, .pcd, .ply, "
       ".bag; "
       "--format picks one)\n"},
      {{"render", "a.log", "-o", "out.jpg"},
       "rimo-log: out.jpg: the suffix .jpg names no format (.png)\n"},
      {{"render", "a.log", "--scans", "0:1", "-o", "f-%d.JPG"},
       "rimo-log: f-%d.JPG: the suffix .JPG names no format (.png)\n"},
      {{"render", "a.log", "--scans", "0:1", "-o", "f-%0100d.png"},
       "rimo-log: -o f-%0100d.png: asks for a number wider than 20 digits; one picture per scan "
       "needs a name like frame-%04d.png\n"},
  };
  for (const auto& row : rows) {
    if (row.args[0] == "render" && !RIMO_LOG_HAS_RENDER) continue;
    const ToolRun result = run(row.args);
    EXPECT_EQ(result.status, 2) << row.args[3];
    EXPECT_EQ(result.err, row.err);
  }
  // The same name that was refused above passes once the format is given, and the output keeps its
  // odd suffix.
  EXPECT_EQ(run({"export", "a.log", "-o", "out.xyz", "--format", "csv"}).status, 0)
      << "--format says what the name does not";
  EXPECT_EQ(newEntries(), std::vector<std::string>{"out.xyz"});
}

TEST_F(BadInput, CommandLinesThatAreWrongEndWithStatusTwo) {
  // Expects only the first line of each message, as a pointer to --help follows. The value 2 for
  // --format checks that a format is chosen by name and not by number; 1e3 checks that a number
  // must be written out in digits.
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } rows[] = {
      {{}, "rimo-log: a subcommand is required: info, check, export or render"},
      {{"frobnicate"},
       "rimo-log: frobnicate is no subcommand; the subcommands are info, check, export or render"},
      {{"export"}, "rimo-log: LOG is required"},
      {{"export", "a.log", "--bogus"},
       "rimo-log: The following argument was not expected: --bogus"},
      {{"export", "a.log", "--format", "xyz"},
       "rimo-log: --format: xyz not in {csv,ndjson,pcd,ply,bag}"},
      {{"export", "a.log", "--scans", "3:1"}, "rimo-log: --scans: 3:1 ends before it begins"},
      {{"render", "a.log", "-o", "a.png", "--size", "800"},
       "rimo-log: --size: 800 is no picture size (WxH, e.g. 800x600, each from 16 to 16384)"},
      {{"render", "a.log"}, "rimo-log: --output is required"},
      {{"render", "a.log", "-o", "a.png", "--history", "1e3"},
       "rimo-log: --history: 1e3 is no whole number of milliseconds (0 to 2147483647)"},
      {{"export", "a.log", "--format", "2"},
       "rimo-log: --format: 2 not in {csv,ndjson,pcd,ply,bag}"},
      {{"check"}, "rimo-log: LOG is required"},
  };
  for (const auto& row : rows) {
    const ToolRun result = run(row.args);
    // The first row has no arguments at all, so there is no args[0] to show.
    const std::string shown = row.args.empty() ? "(nothing)" : row.args[0];
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), row.first_line) << shown;
    EXPECT_NE(result.err.find("--help' for the options."), std::string::npos) << result.err;
  }
  EXPECT_TRUE(newEntries().empty());
}

// What cannot be written to standard output is a problem found, as for an export's file.
TEST_F(BadInput, AFailedWriteToStandardOutputIsAProblemWithItsReason) {
  // Good scans followed by a block that breaks off early, so that check has damage to report.
  folder_.write("damaged.log", readWhole(folder_.file("a.log")) + "GD0044072501\n10Q\n\n");
  const std::vector<std::vector<std::string>> commands = {
      {"info", "a.log"},
      {"info", "--json", "a.log"},
      {"check", "damaged.log"},
      {"export", "a.log"},
      {"--help"},
      {"check", "--help"},
      {"--version"},
  };
  for (const auto& command : commands) {
    // On Linux every write to /dev/full fails with "no space left". Short output may sit in a
    // buffer until it is flushed, so a tool that looks only at its single writes could miss the
    // failure.
    const ToolRun result = runTool(command, folder_.path().string(), true, 30, "/dev/full");
    EXPECT_EQ(result.status, 1) << testing::PrintToString(command);
    // Looks at the last message alone, since others may come before it.
    EXPECT_EQ(result.err.substr(result.err.rfind("rimo-log: ")),
              "rimo-log: standard output: cannot be written: No space left on device\n")
        << result.err;
  }
}

// `rimo-log export damaged.log -o out.csv 2>&1 | head -1`: the reader of the messages goes
// away, the next message ends the program by SIGPIPE, and the half export goes with it.
TEST_F(BadInput, AReaderOfTheMessagesThatWentAwayLeavesNoHalfOutput) {
  TestLog log;
  const rimo_encoder::RangeEcho gd = rimo_encoder::rangeEcho("GD");
  // Fifty broken scans give the tool plenty to complain about while the export is under way.
  for (int i = 0; i < 50; ++i) log.brokenScan(gd, 100 * i, roomValues(682, i), 6);
  folder_.write("damaged.log", log.text());
  const std::string folder = folder_.path().string();
  // Done in a forked child, because the changed folder, descriptors and signal handling would
  // otherwise stay with the test program. SIGPIPE is set back to its default since an ignored
  // signal stays ignored across execv.
  const ChildEnd end = runForked([&folder] {
    // The pipe is made inside the child, so closing its read end there leaves no reader in any
    // process, and the next write to standard error raises SIGPIPE.
    int messages[2];
    if (::pipe(messages) != 0 || ::chdir(folder.c_str()) != 0) return 90;
    ::close(messages[0]);  // nobody reads them
    ::dup2(messages[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    std::string program = RIMO_LOG_TOOL;
    std::vector<std::string> words = {program, "export", "damaged.log", "-o", "out.csv"};
    // execv wants writable char pointers and a null at the end. They point into words, which must
    // therefore stay unchanged after this.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // Reached only when execv fails; 91 tells that apart from 90, a failed preparation.
    return 91;
  });
  // The child must have died of the signal itself; an ordinary exit, with whatever status, does
  // not count.
  EXPECT_EQ(end.signal, SIGPIPE) << end.text();
  // Neither out.csv nor a partial file under another name may remain, although the program was
  // ended by a signal.
  EXPECT_TRUE(newEntries().empty()) << newEntries().front();
}

TEST_F(BadInput, EverySubcommandHasHelpAndTheProgramAVersion) {
  for (const char* command : {"info", "check", "export", "render"}) {
    const ToolRun help = run({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    // Help that was asked for belongs on standard output with status 0, unlike the hint after a
    // wrong command line, which goes to standard error.
    EXPECT_NE(help.out.find(std::string("Usage: rimo-log ") + command), std::string::npos)
        << help.out;
  }
  const ToolRun version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("rimo-log ", 0), 0u) << version.out;
}

// A build without ROS has no bag writer and says so (a build with one tests its bags in
// tests/tools/rimo-ros).
TEST_F(BadInput, BagsInABuildWithoutRosAreRefused) {
  // Whether bags are built in is fixed at compile time, so only one kind of build can run this
  // check.
  if (RIMO_LOG_HAS_BAG) GTEST_SKIP() << "this build writes bags";
  const ToolRun result = run({"export", "a.log", "-o", "a.bag"});
  // Counts as a wrong command line: the log is good and .bag is a known suffix, but this build
  // cannot serve it.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "rimo-log: export: bags are not built in (configured without ROS: RIMO_ROS, "
            "scripts/setup)\n");
  EXPECT_TRUE(newEntries().empty());
}

}  // namespace
