// What a signal does to a program: the files on the list removed when it ends the program,
// interrupts taken by the program's own reaction instead, whatever order the calls came in.
// Each case runs in a child process, which the signal may end.
#include "signals/signals.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <vector>

#include "forked_child.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// What a case does before its signals come, in this order.
enum class Step {
  kIgnoreHangUpFirst,  // SIGHUP ignored before the module is used, as nohup leaves it
  kIgnorePipeFirst,    // SIGPIPE ignored before the module is used
  kListFile,
  kUnlistFile,
  kCatch,
  kEndCatching,
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> signals;  // raised one after another
  int ending_signal;         // 0: the child lives on
  bool file_kept;
  int caught;  // interrupts the program's reaction took
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"AnInterruptRemovesTheFiles", {Step::kListFile}, {SIGINT}, SIGINT, false, 0},
    {"KillRemovesTheFiles", {Step::kListFile}, {SIGTERM}, SIGTERM, false, 0},
    {"AClosedTerminalRemovesTheFiles", {Step::kListFile}, {SIGHUP}, SIGHUP, false, 0},
    {"AReaderThatWentAwayRemovesTheFiles", {Step::kListFile}, {SIGPIPE}, SIGPIPE, false, 0},
    {"QuitRemovesTheFiles", {Step::kListFile}, {SIGQUIT}, SIGQUIT, false, 0},
    {"AFileTakenOffTheListStays",
     {Step::kListFile, Step::kUnlistFile},
     {SIGTERM},
     SIGTERM,
     true,
     0},
    {"ACaughtInterruptKeepsTheFiles", {Step::kListFile, Step::kCatch}, {SIGINT}, 0, true, 1},
    {"CatchingFirstDoesTheSame", {Step::kCatch, Step::kListFile}, {SIGINT}, 0, true, 1},
    {"EveryInterruptIsCaught",
     {Step::kCatch, Step::kListFile},
     {SIGINT, SIGTERM, SIGHUP},
     0,
     true,
     3},
    {"CatchingInterruptsLeavesSigpipeFatal",
     {Step::kCatch, Step::kListFile},
     {SIGPIPE},
     SIGPIPE,
     false,
     0},
    {"CatchingInterruptsLeavesQuitFatal",
     {Step::kListFile, Step::kCatch},
     {SIGQUIT},
     SIGQUIT,
     false,
     0},
    {"InterruptsEndTheProgramAgainOnceNoLongerCaught",
     {Step::kCatch, Step::kListFile, Step::kEndCatching},
     {SIGINT},
     SIGINT,
     false,
     0},
    {"AnIgnoredSignalStaysIgnored",
     {Step::kIgnoreHangUpFirst, Step::kIgnorePipeFirst, Step::kListFile},
     {SIGHUP, SIGPIPE},
     0,
     true,
     0},
    {"AnIgnoredInterruptIsCaughtWhenAsked",
     {Step::kIgnoreHangUpFirst, Step::kListFile, Step::kCatch},
     {SIGHUP},
     0,
     true,
     1},
    {"AnIgnoredInterruptIsIgnoredAgainOnceNoLongerCaught",
     {Step::kIgnoreHangUpFirst, Step::kCatch, Step::kListFile, Step::kEndCatching},
     {SIGHUP},
     0,
     true,
     0},
};

class Signals : public testing::TestWithParam<Case> {
 protected:
  ScratchFolder folder_{"signals"};
};

TEST_P(Signals, EndAsTheListAndTheReactionSay) {
  const Case& c = GetParam();
  const std::string file = folder_.write("out.partial-abc", "half an output\n");
  const ChildEnd end = runForked([&c, &file] {
    for (Step step : c.steps) {
      switch (step) {
        case Step::kIgnoreHangUpFirst:
          std::signal(SIGHUP, SIG_IGN);
          break;
        case Step::kIgnorePipeFirst:
          std::signal(SIGPIPE, SIG_IGN);
          break;
        case Step::kListFile:
          if (!rimo_signals::removeFileOnSignal(file)) return 90;
          break;
        case Step::kUnlistFile:
          rimo_signals::dontRemoveFileOnSignal(file);
          break;
        case Step::kCatch:
          rimo_signals::catchInterrupts();
          break;
        case Step::kEndCatching:
          rimo_signals::endOnInterrupts();
          break;
      }
    }
    for (int signal_number : c.signals) std::raise(signal_number);
    return rimo_signals::interruptCount();
  });
  if (c.ending_signal != 0) {
    EXPECT_EQ(end.signal, c.ending_signal) << end.text();
  } else {
    EXPECT_EQ(end.signal, 0) << end.text();
    EXPECT_EQ(end.status, c.caught) << end.text();
  }
  EXPECT_EQ(fs::exists(file), c.file_kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, Signals, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& row) { return row.param.name; });

std::atomic<int> last_count{0};

void noteCount(int count) { last_count = count; }

bool readable(int fd) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1;
}

// An event loop learns of an interrupt from the descriptor, and the program's function is
// told how many came: rimo-record answers a second Ctrl-C differently from the first.
TEST(InterruptReaction, WakesTheDescriptorAndCallsTheFunctionWithTheCount) {
  const ChildEnd end = runForked([] {
    const int wake = rimo_signals::interruptDescriptor();
    if (wake < 0) return 91;
    rimo_signals::catchInterrupts(noteCount);
    if (readable(wake)) return 92;
    std::raise(SIGTERM);
    if (!readable(wake) || last_count != 1) return 93;
    char bytes[16];
    while (::read(wake, bytes, sizeof bytes) > 0) {
    }
    if (readable(wake)) return 94;
    std::raise(SIGINT);
    if (!readable(wake) || last_count != 2) return 95;
    rimo_signals::endOnInterrupts();
    if (readable(wake) || rimo_signals::interruptCount() != 0) return 96;
    return 0;
  });
  EXPECT_EQ(end.signal, 0) << end.text();
  EXPECT_EQ(end.status, 0) << end.text();
}

TEST(FileList, RefusesWhatItCannotHoldAndFreesItsPlaces) {
  ScratchFolder folder("signals-list");
  const ChildEnd end = runForked([&folder] {
    if (rimo_signals::removeFileOnSignal("")) return 91;
    if (rimo_signals::removeFileOnSignal(std::string(PATH_MAX, 'a'))) return 92;
    // Far more files one after another than the list holds at once.
    for (int i = 0; i < 1000; ++i) {
      const std::string path = folder.file("out-" + std::to_string(i));
      if (!rimo_signals::removeFileOnSignal(path)) return 93;
      rimo_signals::dontRemoveFileOnSignal(path);
    }
    return 0;
  });
  EXPECT_EQ(end.signal, 0) << end.text();
  EXPECT_EQ(end.status, 0) << end.text();
}

}  // namespace
