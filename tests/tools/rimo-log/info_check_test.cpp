// rimo-log info and check end to end: damaged blocks named at their real lines, the exit
// statuses a dataset check relies on, what info tells of scans, time and parameters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scratch_folder.h"
#include "test_logs.h"
#include "tool_run.h"

namespace {

// line counts in the whole log, as check and info print it. what is only the start of the message,
// since the tests compare it as a prefix or look for it inside the output, so the tools may add
// detail after it.
struct Damage {
  long line;
  std::string what;
};

// A log with one damage of each kind the tools meet most, and where each one is.
struct DamagedLog {
  TestLog log;
  // In the order of the log: the check test reads one output line per entry and compares them in
  // step, so a new damage has to be pushed where its block is written.
  std::vector<Damage> damage;

  DamagedLog() {
    const rimo_encoder::RangeEcho gd = rimo_encoder::rangeEcho("GD");
    log.block(rimo_encoder::simpleResponse("QT"));
    log.parameters(rimo_encoder::defaultParameter());
    log.block(rimo_encoder::simpleResponse("BM"));
    log.scan(gd, 1000, roomValues(682, 0));
    damage.push_back({log.brokenScan(gd, 1100, roomValues(682, 1), 6), "checksum mismatch"});
    std::vector<std::string> cut = rimo_encoder::scanResponse(gd, 1200, roomValues(682, 2));
    cut.resize(cut.size() - 3);
    damage.push_back({log.block(cut), "truncated response: 618 of 682 values"});
    // block() returns the log line its first element lands on. The status is on the response's
    // second line, hence the 1 added; 0x10 is reported by its two hex digits.
    damage.push_back({log.block(rimo_encoder::scanResponse(gd, 1300, roomValues(682, 3), 0x10)) + 1,
                      "error status 10"});
    // A parameter block without its DMAX line: the controller keeps the parameters it had.
    std::vector<std::string> parameters =
        rimo_encoder::parameterResponse(rimo_encoder::defaultParameter());
    parameters.erase(parameters.begin() + 4);
    // The block is refused as a whole, so the damage is named at the block's first line, with no
    // offset to a line inside it.
    damage.push_back({log.block(parameters), "parameter response rejected: Invalid PP response."});
    // One it takes, although the checksum of its DMIN line fails.
    std::vector<std::string> taken =
        rimo_encoder::parameterResponse(rimo_encoder::defaultParameter());
    // Only the closing checksum character changes, so the line's value still reads as before.
    // Element 3 of the response is also why 3 is added to the block's first line below.
    taken[3].back() = '5';
    damage.push_back(
        {log.block(taken) + 3, "checksum mismatch: the parameters were taken as recorded"});
    // An intact scan after all the damage: it must be read as usual and add no line to check's
    // output, which the check test makes sure of by expecting nothing after the last entry.
    log.scan(gd, 1400, roomValues(682, 4));
  }
};

// Logs are written to the scratch folder and the tool is run there, so the tests pass bare file
// names and can compare the messages with those names in full.
class InfoAndCheck : public testing::Test {
 protected:
  ToolRun run(const std::vector<std::string>& args) {
    return runTool(args, folder_.path().string());
  }

  // gtest builds a new fixture for each test, so the same file name in two tests does not clash.
  ScratchFolder folder_{"rimo-log-info-check"};
};

TEST_F(InfoAndCheck, CheckNamesEveryDamagedBlockAtItsLine) {
  const DamagedLog damaged;
  folder_.write("damaged.log", damaged.log.text());
  const ToolRun result = run({"check", "damaged.log"});
  EXPECT_EQ(result.status, 1);
  std::istringstream lines(result.out);
  for (const Damage& d : damaged.damage) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << result.out;
    const std::string expected = "damaged.log:" + std::to_string(d.line) + ": " + d.what;
    EXPECT_EQ(line.substr(0, expected.size()), expected);
  }
  std::string more;
  // Blocks that are intact, and the parameter block taken as recorded beyond its one entry, must
  // add nothing.
  EXPECT_FALSE(std::getline(lines, more)) << more;
  EXPECT_EQ(result.err, "") << "one log needs no summary";
}

// The statuses are ranked: 0 when every log is intact, 1 for damage or a log without scans, 2 as
// soon as one file cannot be read. The highest one met is the result.
TEST_F(InfoAndCheck, CheckStatusForADataset) {
  TestLog intact;
  intact.block(rimo_encoder::simpleResponse("BM"));
  intact.scan(rimo_encoder::rangeEcho("GD"), 0, roomValues(682, 0));
  folder_.write("intact.log", intact.text());
  folder_.write("damaged.log", DamagedLog().log.text());
  TestLog no_scans;
  no_scans.block(rimo_encoder::simpleResponse("QT"));
  folder_.write("empty.log", no_scans.text());

  // Two logs rather than one, because a single log gets no summary anyway: here the silence on the
  // error stream shows that intact logs get none either.
  const ToolRun clean = run({"check", "intact.log", "intact.log"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "");

  const ToolRun without_scans = run({"check", "intact.log", "empty.log"});
  EXPECT_EQ(without_scans.status, 1);
  EXPECT_EQ(without_scans.out, "empty.log: holds no scans\n");

  // The unreadable file stands between the two others, so the test also shows that it does not end
  // the run. It is counted apart: damaged.log alone is the 1 not intact, with its five blocks.
  const ToolRun mixed = run({"check", "damaged.log", "missing.log", "intact.log"});
  EXPECT_EQ(mixed.status, 2) << "a file that cannot be read outranks damage";
  EXPECT_NE(mixed.out.find("damaged.log:"), std::string::npos) << "every log is checked";
  EXPECT_EQ(mixed.err,
            "rimo-log: missing.log: no such file\n"
            "rimo-log: 1 of 3 logs not intact (5 damaged blocks); 1 of 3 logs could not be "
            "read\n");

  // Files that cannot be read are no damaged logs.
  ::mkfifo(folder_.file("pipe").c_str(), 0600);
  // Opening a pipe for reading normally waits until something writes to it, and nothing does here,
  // so the tool has to tell by the kind of file that it is no log instead of waiting on it.
  const ToolRun unreadable = run({"check", "missing.log", "intact.log", "pipe"});
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_EQ(unreadable.err,
            "rimo-log: missing.log: no such file\n"
            "rimo-log: pipe: is not a regular file (a pipe or a device)\n"
            "rimo-log: 2 of 3 logs could not be read\n");
}

// Many logs at once tell what they tell one at a time, in the order they were named, with
// the same exit status: a long log first, so that the short ones after it finish before it.
TEST_F(InfoAndCheck, ManyLogsAtOnceTellWhatEachTellsAlone) {
  TestLog long_log;
  long_log.block(rimo_encoder::simpleResponse("BM"));
  // 3000 scans 100 ms apart end at stamp 299900, well below the 24-bit wrap, so the log is long
  // but intact.
  for (int i = 0; i < 3000; ++i) {
    long_log.scan(rimo_encoder::rangeEcho("GD"), 100 * i, roomValues(682, i));
  }
  folder_.write("long.log", long_log.text());
  folder_.write("damaged.log", DamagedLog().log.text());
  TestLog intact;
  intact.block(rimo_encoder::simpleResponse("BM"));
  intact.scan(rimo_encoder::rangeEcho("GD"), 0, roomValues(682, 0));
  folder_.write("intact.log", intact.text());
  TestLog no_scans;
  no_scans.block(rimo_encoder::simpleResponse("QT"));
  folder_.write("empty.log", no_scans.text());
  // The summary expected below follows from this list: three times damaged.log and once empty.log
  // make 4 logs not intact, 3 times 5 make 15 damaged blocks, and missing.log is the one not read.
  // Change the list and those numbers change with it.
  const std::vector<std::string> logs = {"long.log",   "damaged.log", "missing.log", "intact.log",
                                         "empty.log",  "damaged.log", "intact.log",  "long.log",
                                         "intact.log", "damaged.log"};
  struct Command {
    const char* name;
    std::vector<std::string> words;
  };
  for (const Command& command : {Command{"check", {"check"}}, Command{"info", {"info"}},
                                 Command{"info --json", {"info", "--json"}}}) {
    SCOPED_TRACE(command.name);
    ToolRun alone;
    alone.status = 0;
    for (const std::string& log : logs) {
      std::vector<std::string> args = command.words;
      args.push_back(log);
      const ToolRun one = run(args);
      alone.out += one.out;
      alone.err += one.err;
      // The highest status of the single runs is what one run over all logs has to return, as 2
      // outranks 1 and 1 outranks 0.
      alone.status = std::max(alone.status, one.status);
    }
    // check sums up only when given several logs, so the single runs lack this line and it is
    // added by hand. info writes no such summary, and its output must equal the joined single runs
    // as they are.
    if (command.words[0] == "check") {
      alone.err +=
          "rimo-log: 4 of 10 logs not intact (15 damaged blocks); 1 of 10 logs could not be read\n";
    }
    // One job is the plain sequence; 3 and 8 are both fewer than the ten logs, so logs have to
    // wait for a free job while results that are ready early are held back.
    for (const char* jobs : {"1", "3", "8"}) {
      std::vector<std::string> args = command.words;
      args.insert(args.end(), {"-j", jobs});
      args.insert(args.end(), logs.begin(), logs.end());
      const ToolRun together = run(args);
      EXPECT_EQ(together.status, alone.status) << "-j " << jobs;
      EXPECT_EQ(together.out, alone.out) << "-j " << jobs;
      EXPECT_EQ(together.err, alone.err) << "-j " << jobs;
    }
  }
}

TEST_F(InfoAndCheck, InfoNamesTheDamagedBlocksAtTheirLines) {
  const DamagedLog damaged;
  folder_.write("damaged.log", damaged.log.text());
  const ToolRun screen = run({"info", "damaged.log"});
  EXPECT_EQ(screen.status, 1);
  EXPECT_NE(screen.out.find("  damaged     5\n"), std::string::npos) << screen.out;
  for (const Damage& d : damaged.damage) {
    EXPECT_NE(screen.out.find("line " + std::to_string(d.line) + ": " + d.what), std::string::npos)
        << d.what << "\n"
        << screen.out;
  }
  const ToolRun json = run({"info", "--json", "damaged.log"});
  EXPECT_EQ(json.status, 1);
  // The first newline found is also the last character, which rules out a second line as well as a
  // missing line end.
  EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "one object on one line";
  EXPECT_NE(json.out.find("\"damaged_total\":5,"), std::string::npos) << json.out;
  for (const Damage& d : damaged.damage) {
    // The closing quote of the text is left out of the search because what is only the start of
    // it. The texts hold no quote or backslash, so they appear in JSON unescaped.
    EXPECT_NE(json.out.find("\"line\":" + std::to_string(d.line) + ",\"what\":\"" + d.what),
              std::string::npos)
        << d.what;
  }
}

// A parameter block the controller refuses changes nothing, so info names the block in force
// before it: the player's own parameters at the start, the last one taken later on.
TEST_F(InfoAndCheck, InfoNamesOnlyTheParameterBlocksTheControllerTook) {
  std::vector<std::string> refused =
      rimo_encoder::parameterResponse(rimo_encoder::defaultParameter());
  refused.erase(refused.begin() + 4);
  lumo::SensorParameter narrow = rimo_encoder::defaultParameter();
  // Differs from the default 5600 mm, so the block taken later is a real change of parameters.
  narrow.distanceMax = 4000;
  TestLog log;
  log.block(refused);
  log.block(rimo_encoder::simpleResponse("BM"));
  const rimo_encoder::RangeEcho gd = rimo_encoder::rangeEcho("GD");
  log.scan(gd, 1000, roomValues(682, 0));
  const long taken_line = log.parameters(narrow);
  // Comes after the block that was taken and before scan 1. Were it counted, info would name this
  // block's line for scan 1 instead of taken_line.
  log.block(refused);
  log.scan(gd, 1100, roomValues(682, 1));
  folder_.write("a.log", log.text());

  const ToolRun screen = run({"info", "a.log"});
  EXPECT_NE(screen.out.find("600 rpm (the player's own)\n"), std::string::npos) << screen.out;
  // Scans count from 0: one scan precedes the accepted block, so it holds from scan 1.
  EXPECT_NE(screen.out.find("from scan 1 (line " + std::to_string(taken_line) + "): "),
            std::string::npos)
      << screen.out;
}

// Two recordings put together: the time span and the rate are those of the two stretches,
// and the step back is listed with the gaps.
TEST_F(InfoAndCheck, InfoCountsTheStretchesBetweenStepsBack) {
  TestLog log;
  const rimo_encoder::RangeEcho gd = rimo_encoder::rangeEcho("GD");
  long back_line = 0;
  // Two stretches of 200 ms each, 1000 to 1200 and 500 to 700: 0.4 s with four intervals, so 10
  // scans/s. Last minus first would give -300 ms. The drop from 1200 to 500 is the 700 ms back, at
  // scan 3.
  for (long stamp : {1000, 1100, 1200, 500, 600, 700}) {
    const long line = log.scan(gd, stamp, roomValues(682, 0), 0);
    if (stamp == 500) back_line = line;
  }
  folder_.write("two.log", log.text());
  const ToolRun screen = run({"info", "two.log"});
  // Time that goes back is told but is no damage, so the status stays 0.
  ASSERT_EQ(screen.status, 0) << screen.err;
  for (const std::string& expected : {
           std::string("  time        1000 to 700 ms, 0.4 s in 2 stretches (the time goes back "
                       "once), 10 scans/s\n"),
           std::string("  gaps        1 (steps back, or over "),
           "              scan 3 (line " + std::to_string(back_line) + "): 700 ms back\n",
       }) {
    EXPECT_NE(screen.out.find(expected), std::string::npos) << expected << "\n" << screen.out;
  }
  const ToolRun json = run({"info", "--json", "two.log"});
  // wraps stays 0: a step back of 700 ms must not pass for the 24-bit counter starting over. The
  // closing brace pins the rate to exactly 10.
  EXPECT_NE(json.out.find("\"span_ms\":400,\"wraps\":0,\"steps_back\":1,\"scans_per_second\":10}"),
            std::string::npos)
      << json.out;
}

TEST_F(InfoAndCheck, InfoShowsNoControlCharacterOfTheLog) {
  lumo::SensorParameter p = rimo_encoder::defaultParameter();
  // An escape character and the byte 0x9b, both of which can start a terminal control sequence.
  // The literal is split because \x takes every hex digit that follows, and the 2 would become
  // part of the byte.
  p.model =
      "DAX\x1b[31m\x9b"
      "2J";
  TestLog log;
  log.parameters(p);
  log.scan(rimo_encoder::rangeEcho("GD"), 0, roomValues(682, 0));
  folder_.write("a.log", log.text());
  const ToolRun screen = run({"info", "a.log"});
  EXPECT_EQ(screen.status, 0) << screen.err;
  EXPECT_NE(screen.out.find("  parameters  DAX\\u001b[31m\\u009b2J: 20 to 5600 mm"),
            std::string::npos)
      << screen.out;
  // Looks at the whole output, not just the model: apart from line ends, only printable ASCII may
  // reach the screen.
  for (char c : screen.out) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte < 0x7f)) << "byte " << static_cast<int>(byte);
  }
}

TEST_F(InfoAndCheck, InfoTellsScansTimeAndParameters) {
  TestLog log;
  log.block(rimo_encoder::acknowledge(rimo_encoder::rangeEcho("MD", 100, 600, 2)));
  constexpr long kWrap = 1L << 24;
  long change_line = 0;
  long gap_line = 0;
  for (int i = 0; i < 6; ++i) {
    // Scan 3 is also the first one after the wrap, at stamp 50, so the change of parameters has to
    // be placed by scan and log line, not by comparing stamps.
    if (i == 3) {
      lumo::SensorParameter narrow = rimo_encoder::defaultParameter();
      narrow.distanceMin = 100;
      narrow.distanceMax = 4000;
      change_line = log.parameters(narrow);
    }
    // 100 ms apart across the counter's wrap (16776966, ..., 16777166, 50, 150), and three
    // seconds more before scan 5: 3250.
    const long stamp = (kWrap - 250 + 100 * i + (i == 5 ? 3000 : 0)) % kWrap;
    // Steps 100 to 600 are 501 steps; in groups of 2 they give 251 values, the last group being a
    // single step.
    const long line =
        log.scan(rimo_encoder::rangeEcho("MD", 100, 600, 2), stamp, roomValues(251, i));
    if (i == 5) gap_line = line;
  }
  folder_.write("a.log", log.text());
  const ToolRun screen = run({"info", "a.log"});
  ASSERT_EQ(screen.status, 0) << screen.err;
  // The 8 blocks are the acknowledgement, the parameters and 6 scans. The span is five steps of
  // 100 ms plus 3000, 3500 ms, and 5 intervals in 3.5 s make 1.43 scans/s. From 150 to 3250 is the
  // one gap of 3100 ms; across the wrap the step is 100 ms and must not be listed.
  for (const std::string& expected : {
           std::string("  blocks      8: 6 scan, 1 parameter (PP), 0 laser-on (BM), 1 "
                       "acknowledgement, 0 other, 0 empty\n"),
           std::string("  scans       6, 6 shown: 6 continuous (MD, MS); grouping 2, steps 100 "
                       "to 600\n"),
           std::string("  time        16776966 to 3250 ms, 3.5 s, 1.43 scans/s; the 24-bit "
                       "time stamp wrapped once\n"),
           std::string("(the player's own)\n"),
           "              from scan 3 (line " + std::to_string(change_line) +
               "): DAX-17KQ(Velmar Systems Co.,Ltd.): 100 to 4000 mm",
           std::string("  gaps        1 (steps back, or over 500 ms"),
           "              scan 5 (line " + std::to_string(gap_line) + "): 3100 ms after the last\n",
       }) {
    EXPECT_NE(screen.out.find(expected), std::string::npos) << expected << "\n" << screen.out;
  }
  const ToolRun json = run({"info", "--json", "a.log"});
  EXPECT_NE(json.out.find("\"wraps\":1,"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"span_ms\":3500,"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"changes\":[{\"scan\":3,\"line\":" + std::to_string(change_line) + ","),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"gaps\":[{\"scan\":5,\"line\":" + std::to_string(gap_line) +
                          ",\"step_ms\":3100}]"),
            std::string::npos)
      << json.out;
}

}  // namespace
