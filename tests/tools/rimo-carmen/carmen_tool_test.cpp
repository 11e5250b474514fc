// The rimo-carmen tool: a conversion replaces its output only when it completes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Three readings on each line. One test also compares the input file with this text to show it was
// left untouched.
const char kLog[] =
    "FLASER 3 1.5 2.25 3.0 0 0 0 0 0 0 32.9068 pippo 32.9068\n"
    "FLASER 3 1.0 1.0 1.0 0 0 0 0 0 0 33.0000 pippo 33.0000\n";

// Runs the real tool through the shell. Each test has its own scratch folder, so counting the
// entries there reveals any file the tool leaves behind.
class CarmenTool : public testing::Test {
 protected:
  // A file that cannot be opened reads as an empty string.
  static std::string read(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
  }

  // The tool's exit status; its messages go to a file of their own.
  int convert(const std::string& input, const std::string& output, const char* flags = "") {
    // Paths are quoted against spaces, while flags are left bare so that an empty string adds no
    // argument. The messages file is overwritten by each run, so it must be read before the next
    // conversion.
    const std::string command = std::string("'") + RIMO_CARMEN_TOOL + "' " + flags + " '" + input +
                                "' '" + output + "' >'" + folder_.file("messages") + "' 2>&1";
    const int status = std::system(command.c_str());
    // A tool ended by a signal gives -1, which no real exit status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int entries() const {
    return static_cast<int>(
        std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()));
  }

  ScratchFolder folder_{"carmen-tool"};
};

TEST_F(CarmenTool, FailedConversionsLeaveTheOutputAsItWas) {
  const std::string output = folder_.write("kept.log", "an earlier log\n");
  // The length is given because the bytes include a zero. They begin like a gzip file, but plain
  // text follows where compressed data should be.
  folder_.write("broken.log.gz", std::string("\x1f\x8b\x08\x00", 4) + "cut short");
  // An input that cannot be read is a usage error; one that breaks off is a problem found.
  const struct {
    const char* input;
    int status;
  } rows[] = {{"missing.log.gz", 2}, {"broken.log.gz", 1}};
  for (const auto& row : rows) {
    // With --force, the existing output cannot be the cause of the failure, so the status tells
    // about the input alone.
    EXPECT_EQ(convert(folder_.file(row.input), output, "--force"), row.status) << row.input;
    EXPECT_EQ(read(output), "an earlier log\n") << row.input;
  }
  EXPECT_EQ(entries(), 3) << "no partial file stays behind (kept.log, broken.log.gz, messages)";
}

TEST_F(CarmenTool, ACompleteConversionReplacesTheOutputWithUsualPermissions) {
  const std::string input = folder_.write("lab.log", kLog);
  const std::string output = folder_.write("out.log", "an earlier log\n");
  // The tool inherits this mask, so the expected permissions do not depend on the machine: 0666
  // less 022 is 0644. A file created for its owner only, as mkstemp does, would fail the check
  // below.
  const mode_t mask = umask(022);
  EXPECT_EQ(convert(input, output, "--force"), 0) << read(folder_.file("messages"));
  umask(mask);
  const std::string log = read(output);
  // Searching backwards from position 0 can match only at the start of the text.
  EXPECT_EQ(log.rfind("QT\n", 0), 0u) << "begins with the laser-off block";
  EXPECT_NE(log.find("\nGD0000000201\n"), std::string::npos);
  EXPECT_EQ(fs::status(output).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(CarmenTool, AnExistingOutputIsReplacedOnlyWithForce) {
  const std::string input = folder_.write("lab.log", kLog);
  const std::string output = folder_.write("out.log", "an earlier log\n");
  EXPECT_EQ(convert(input, output), 2);
  EXPECT_EQ(read(output), "an earlier log\n");
  EXPECT_NE(read(folder_.file("messages")).find("--force"), std::string::npos)
      << read(folder_.file("messages"));
  EXPECT_EQ(convert(input, folder_.file("new.log")), 0) << "a new file needs no --force";
}

// A conversion over its own input would lose it: refused under any name, with --force too.
TEST_F(CarmenTool, TheInputIsNeverItsOutput) {
  const std::string input = folder_.write("lab.log", kLog);
  // The link has another path but leads to the same file, so comparing the names would not be
  // enough to refuse it.
  fs::create_symlink(input, folder_.file("link.log"));
  for (const std::string& output : {input, folder_.file("link.log")}) {
    EXPECT_EQ(convert(input, output, "--force"), 2) << output;
    // The whole text is compared, so any further message would fail the test too.
    EXPECT_EQ(read(folder_.file("messages")),
              "rimo-carmen: " + output + ": is the input itself; not replaced\n");
    EXPECT_EQ(read(input), kLog);
  }
  EXPECT_EQ(entries(), 3) << "nothing beside them (lab.log, link.log, messages)";
}

}  // namespace
