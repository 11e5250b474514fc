// The leak check of the sanitizer builds sees leaks made in slots: whatever toolkit code
// lies between an event and the slot it runs, a block the slot forgets is reported at
// exit under the project's suppressions (scripts/lsan.supp). Runs leak_in_slot_probe with
// them and reads the report.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define RIMO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIMO_LEAK_CHECKED 1
#endif
#endif

namespace {

struct Probe {
  std::string output;  // standard output and standard error
  int status = -1;     // the exit status, -1 when the probe did not exit normally
};

// The probe under the suite's leak-check settings, whatever the environment says, on the
// X display the GUI tests use. (The toolkit's offscreen platform forgets its screen at
// exit, which the GUI tests never meet.)
Probe runProbeOnce(const std::string& how, int bytes) {
  const std::string command =
      "env ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 "
      "'LSAN_OPTIONS=suppressions=" RIMO_SOURCE_DIR
      "/scripts/lsan.supp:print_suppressions=0' '" LEAK_PROBE "' " +
      how + " " + std::to_string(bytes) + " 2>&1";
  Probe probe;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return probe;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) probe.output.append(buffer, count);
  const int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) probe.status = WEXITSTATUS(status);
  return probe;
}

// LeakSanitizer's own checker now and then crashes at the exit of a GUI process (see
// scripts/test); such a run says nothing, and the probe runs again, up to three times.
Probe runProbe(const std::string& how, int bytes) {
  Probe probe;
  for (int attempt = 0; attempt < 3; ++attempt) {
    probe = runProbeOnce(how, bytes);
    if (probe.output.find("LeakSanitizer has encountered a fatal error") == std::string::npos) {
      break;
    }
  }
  return probe;
}

struct Row {
  const char* name;
  const char* how;  // what runs the slot: "click" or "timer"
  int bytes;        // forgotten by the slot; 0 forgets nothing
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class LeakCheck : public testing::TestWithParam<Row> {};

TEST_P(LeakCheck, ReportsWhatASlotForgets) {
#ifndef RIMO_LEAK_CHECKED
  GTEST_SKIP() << "built without LeakSanitizer";
#endif
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display for the probe's button";
  const Row& row = GetParam();
  const Probe probe = runProbe(row.how, row.bytes);
  if (row.bytes == 0) {
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe.output.find("LeakSanitizer"), std::string::npos) << probe.output;
    return;
  }
  const std::string leak =
      "Direct leak of " + std::to_string(row.bytes) + " byte(s) in 1 object(s)";
  EXPECT_NE(probe.output.find(leak), std::string::npos)
      << "the leak check hid a block forgotten in a slot:\n"
      << probe.output;
  EXPECT_NE(probe.status, 0) << probe.output;
}

INSTANTIATE_TEST_SUITE_P(Slots, LeakCheck,
                         testing::Values(Row{"ClickForgetsNothing", "click", 0},
                                         Row{"ClickForgets", "click", 4321},
                                         Row{"TimerForgets", "timer", 4322}),
                         [](const testing::TestParamInfo<Row>& tested) {
                           return tested.param.name;
                         });

}  // namespace
