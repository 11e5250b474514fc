// The rimo-sim program's recorded sessions: written beside their file and renamed into
// place, an existing file replaced only when asked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_folder.h"

namespace {

std::string read(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

class SimProgram : public testing::Test {
 protected:
  // The program's exit status for a session of two scans recorded to file.
  int record(const std::string& file, const char* flags = "") {
    const std::string command = std::string("'") + RIMO_SIM_TOOL + "' " + flags +
                                " --scans 2 --record '" + file + "' 2>'" +
                                folder_.file("messages") + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ScratchFolder folder_{"sim-program"};
};

TEST_F(SimProgram, RecordsANewFile) {
  EXPECT_EQ(record(folder_.file("new.log")), 0) << read(folder_.file("messages"));
  EXPECT_EQ(read(folder_.file("new.log")).rfind("QT\n", 0), 0u) << "begins with the laser-off";
}

TEST_F(SimProgram, ReplacesAnExistingFileOnlyWithForce) {
  const std::string file = folder_.write("kept.log", "an earlier log\n");
  EXPECT_EQ(record(file), 2);
  EXPECT_EQ(read(file), "an earlier log\n");
  EXPECT_NE(read(folder_.file("messages")).find("--force"), std::string::npos);
  EXPECT_EQ(record(file, "--force"), 0) << read(folder_.file("messages"));
  EXPECT_NE(read(file), "an earlier log\n");
}

// A script that reads the port from standard output would wait for it in vain: the sensor
// ends at once, and takes its link along.
TEST_F(SimProgram, AFailedWriteOfThePortEndsItAtOnce) {
  const std::string link = folder_.file("sensor");
  // timeout(1) bounds the wait for a program that would run until it is stopped.
  const std::string command = std::string("timeout 30 '") + RIMO_SIM_TOOL + "' --link '" + link +
                              "' >/dev/full 2>'" + folder_.file("messages") + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "124: it ran on until the timeout";
  EXPECT_EQ(read(folder_.file("messages")),
            "rimo-sim: standard output: cannot be written: No space left on device\n");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
}

}  // namespace
