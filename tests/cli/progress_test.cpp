// The progress bar: drawn on a terminal after a moment of quiet, cleared at the end; never
// anything when standard error is no terminal.
#include "cli/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli/program.h"

namespace {

// Runs work with standard error on the slave of a new pseudo-terminal; what the terminal
// received.
std::string onTerminal(const std::function<void()>& work) {
  // O_NOCTTY, here and on the slave, keeps the new terminal from becoming the controlling terminal
  // of the test process.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no terminal";
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(slave, STDERR_FILENO);
  // Objects that work creates must end inside it: what they write on destruction reaches the
  // terminal only while standard error still points there.
  work();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(slave);
  std::string seen;
  pollfd entry{master, POLLIN, 0};
  // The output waits in the pseudo-terminal until this loop reads it. The loop ends after 100 ms
  // without input, or once the closed slave leaves only a hang-up to report.
  while (::poll(&entry, 1, 100) > 0 && (entry.revents & POLLIN)) {
    char chunk[512];
    const ssize_t got = ::read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(master);
  return seen;
}

TEST(Progress, NothingWhenStandardErrorIsNoTerminal) {
  testing::internal::CaptureStderr();
  {
    rimo_cli::Progress progress("a.log", 100);
    // As long as the wait in the terminal test below, where the bar does appear, so silence here
    // comes from the missing terminal and not from a short run.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    progress.update(50);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Progress, OnATerminalAfterAMomentAndClearedAtTheEnd) {
  rimo_cli::setProgramName("rimo-log");
  const std::string seen = onTerminal([] {
    rimo_cli::Progress progress("a.log", 200);
    progress.update(10);  // at once: short work shows nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    progress.update(100);
  });
  // 100 of 200 is 50%, so half of the cells are filled.
  const auto bar = seen.find("rimo-log: a.log [###############...............]  50%");
  // Must stop the test on failure, because back() below is undefined on an empty string.
  ASSERT_NE(bar, std::string::npos) << seen;
  EXPECT_EQ(seen.find("  5%"), std::string::npos) << "nothing drawn before the quiet start ended";
  EXPECT_EQ(seen.back(), '\r') << "the line is cleared at the end";
  EXPECT_NE(seen.find_last_of(' '), std::string::npos);
}

TEST(ProgressLine, AShorterTextBlanksTheRestOfTheLineBefore) {
  rimo_cli::setProgramName("rimo-record");
  const std::string seen = onTerminal([] {
    rimo_cli::ProgressLine line(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    ASSERT_TRUE(line.due());
    line.draw("a.log: 120 scans");
    line.draw("a.log: 9 scans");
  });
  // The second text is two characters shorter than the first (9 against 120), hence the two blanks
  // before the carriage return.
  EXPECT_NE(seen.find("\rrimo-record: a.log: 120 scans\rrimo-record: a.log: 9 scans  \r"),
            std::string::npos)
      << seen;
}

TEST(ProgressLine, NotDueAgainBeforeItsInterval) {
  const std::string seen = onTerminal([] {
    rimo_cli::ProgressLine line(std::chrono::milliseconds(0), std::chrono::hours(1));
    EXPECT_TRUE(line.due());
    EXPECT_FALSE(line.due());
  });
  EXPECT_EQ(seen, "") << "nothing drawn, nothing to clear";
}

}  // namespace
