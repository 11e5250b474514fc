// rimo-live as the user starts it: a failure it tells is one line on standard error, led
// by the program's name, with no line of the serial layer's before it; a stop signal
// closes it as its window's close button does.

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>

#include "live_test_support.h"

namespace live_test {
namespace {

// The lines of text that name `word`.
std::vector<std::string> linesNaming(const std::string& text, const std::string& word) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(word) != std::string::npos) found.push_back(line);
  }
  return found;
}

TEST(LiveProgram, TellsAFailedConnectOnceWithItsName) {
  ScratchFolder folder("rimo-live-program");
  ::setenv("LC_ALL", "C", 1);  // the English texts, whatever the machine's language
  // The program unloads the toolkit's OpenGL driver at its exit, after which the leak check of
  // a sanitizer build reports the driver's blocks from an unknown module (the GUI tests keep
  // it loaded for that reason). What this checks is the program's messages and status; the
  // window's leaks are checked by the tests that run it in their own process.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  ::setenv("ASAN_OPTIONS",
           (std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0").c_str(), 1);
  const std::string device = "/dev/rimo-no-such-port";
  ChildProgram live(RIMO_LIVE_TOOL, {device}, folder.file("messages"));
  ASSERT_TRUE(live.started());
  ASSERT_TRUE(recording_test::eventually(
      [&] { return live.messages().find("Cannot connect") != std::string::npos; }, 30000))
      << live.messages();
  live.signal(SIGTERM);
  EXPECT_EQ(live.wait(30), 0) << live.messages();
  EXPECT_EQ(linesNaming(live.messages(), device),
            std::vector<std::string>{"rimo-live: Cannot connect to " + device +
                                     ": No such file or directory."})
      << live.messages();
}

}  // namespace
}  // namespace live_test
