// The controller's whole session over a scripted line. The input's first line is a plan
// of operations, the rest the script of what the line answers: its blocks, as a log holds
// them, are the answers in the order commands are sent, and a block without lines is
// silence (scripted_line.h says when a stream takes answers). A fresh controller and line
// per input; what must hold for any input: every operation returns, counts match the data
// and stay within what a response can carry, and texts are there.
//
// Plan: letters, each optionally followed by a number (n; a leading '-' makes it negative).
//   c  connect at n baud (115200 without a number)   d  disconnect
//   p  read the parameters      v  read the version lines     t  synchronise the time stamps
//   l  laser on                 o  laser off                  s  stop capture
//   g  capture, n times (once without a number)           i  capture with intensities
//   m  capture mode n           r, e  first, last step n      k  group steps n
//   f  skip frames n            n  times n                    b  buffer size n
//   a  the angle of step n and back
//   x  the next stream takes n answers after its own         w  wait for the capture thread
//   z  a stream's pause between scans lasts n steps (until a send without a number)
//   L  the line reports itself connected (toggles)   F  sends fail (toggles)
//   C  the line does not connect (toggles)           B  the line refuses rates (toggles)
// Anything else is skipped. The line's time is counted in these steps (scripted_line.h):
// nothing waits for a clock.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <lumo/protocol/receive_result.h>
#include <lumo/sensor/dax_ctrl.h>
#include <lumo/system/ticks.h>
#include "corpus_files.h"
#include "scripted_line.h"

namespace {

constexpr std::size_t kMaxInput = 1024 * 1024;
constexpr std::size_t kMaxPlan = 4096;
// Bounds that keep one input quick whatever its plan asks for.
constexpr long kMaxCaptures = 4096;
constexpr int kMaxWaits = 16;

void require(bool condition) {
  if (!condition) std::abort();
}

struct Step {
  char op = 0;
  bool has_number = false;
  long number = 0;
};

// The next step of the plan from `at` on; at is moved past it.
Step nextStep(const std::string& plan, std::size_t& at) {
  Step step;
  step.op = plan[at++];
  const bool negative = at < plan.size() && plan[at] == '-';
  if (negative) ++at;
  for (int digits = 0;
       digits < 9 && at < plan.size() && std::isdigit(static_cast<unsigned char>(plan[at]));
       ++digits) {
    step.number = step.number * 10 + (plan[at++] - '0');
    step.has_number = true;
  }
  if (negative) step.number = -step.number;
  return step;
}

class Session {
 public:
  Session(lumo::DaxCtrl& sensor, ScriptedLine& line) : sensor_(sensor), line_(line) {}

  void run(const Step& step) {
    line_.step();
    const int n = static_cast<int>(step.number);
    switch (step.op) {
      case 'c':
        expectText(sensor_.connect("fuzz", step.has_number ? step.number : 115200));
        line_.noReader();
        break;
      case 'd':
        sensor_.disconnect();
        line_.noReader();
        break;
      case 'p':
        expectText(sensor_.loadParameter());
        break;
      case 'v':
        versionLines();
        break;
      case 't':
        sensor_.setTimestamp(lumo::ticks());
        break;
      case 'l':
      case 'o':
        sensor_.setLaserOutput(step.op == 'l');
        break;
      case 's':
        sensor_.stopCapture();
        line_.noReader();
        break;
      case 'g':
        for (long k = step.has_number ? step.number : 1; k > 0 && captures_ < kMaxCaptures; --k) {
          capture();
        }
        break;
      case 'i':
        captureWithIntensity();
        break;
      case 'm':
        sensor_.setCaptureMode(n);
        line_.noReader();
        // Another number keeps the mode that captures.
        if (n >= 0 && n <= 2) capturing_mode_ = n;
        break;
      case 'r':
        begin_ = n;
        sensor_.setCaptureRange(begin_, end_);
        break;
      case 'e':
        end_ = n;
        sensor_.setCaptureRange(begin_, end_);
        break;
      default:
        runSetting(step.op, n, step.has_number);
        break;
    }
  }

 private:
  void runSetting(char op, int n, bool has_number) {
    switch (op) {
      case 'k':
        sensor_.setCaptureGroupSteps(n);
        break;
      case 'f':
        sensor_.setCaptureSkipFrames(n);
        break;
      case 'n':
        sensor_.setCaptureTimes(n);
        break;
      case 'b':
        sensor_.setCaptureBufferSize(n);
        break;
      case 'a':
        sensor_.rad2index(sensor_.index2rad(n));
        break;
      case 'x':
        line_.grantStream(n);
        break;
      case 'w':
        if (waits_++ < kMaxWaits) line_.waitUntilQuiet();
        break;
      case 'z':
        line_.setPauseSteps(has_number ? n : -1);
        break;
      case 'L':
        line_.setLive(live_ = !live_);
        break;
      case 'F':
        line_.failSends(fail_sends_ = !fail_sends_);
        break;
      case 'C':
        line_.failConnect(fail_connect_ = !fail_connect_);
        break;
      case 'B':
        line_.failBaudrate(fail_baudrate_ = !fail_baudrate_);
        break;
      default:
        break;
    }
  }

  // A failure always leaves a text to show.
  void expectText(bool succeeded) {
    const char* text = sensor_.what();
    require(text != nullptr && (succeeded || text[0] != '\0'));
  }

  void capture() {
    ++captures_;
    long timestamp = 0;
    const int count = sensor_.capture(data_, &timestamp);
    // The continuous mode's capture starts the capture thread unless it runs.
    if (capturing_mode_ == 1 && count >= 0) line_.readerMayStart();
    // No scan (0) leaves the data as it was.
    require(count <= 0 || static_cast<std::size_t>(count) == data_.size());
    require(data_.size() <= lumo::kMaxRangeValues);
    sensor_.remainingCaptureTimes();
    expectText(count >= 0);
  }

  void captureWithIntensity() {
    std::vector<lumo::RangeIntensity> data;
    long timestamp = 0;
    const int count = sensor_.captureWithIntensity(data, &timestamp);
    require(count < 0 || static_cast<std::size_t>(count) == data.size());
  }

  void versionLines() {
    std::vector<std::string> lines;
    sensor_.versionLines(lines);
    for (const std::string& line : lines) require(!line.empty() && line.size() <= 80);
  }

  lumo::DaxCtrl& sensor_;
  ScriptedLine& line_;
  std::vector<long> data_;
  int begin_ = 0;
  int end_ = 0;
  int capturing_mode_ = 0;  // the mode object in use: 0 single shot, 1 continuous, 2 intensity
  long captures_ = 0;
  int waits_ = 0;
  bool live_ = false;
  bool fail_sends_ = false;
  bool fail_connect_ = false;
  bool fail_baudrate_ = false;
};

// The script's blocks as the line's answers; a block without lines is silence.
std::vector<std::string> answers(const std::string& script) {
  std::vector<std::string> result = rimo_corpus::blocks(script);
  for (std::string& answer : result) {
    if (rimo_corpus::echo(answer).empty()) answer.clear();
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t plan_end = input.find('\n');
  const std::string plan = input.substr(0, std::min(plan_end, kMaxPlan));
  const std::string script = plan_end == std::string::npos ? "" : input.substr(plan_end + 1);

  ScriptedLine line(answers(script));
  // The controller goes before the line: its destructor still stops a running stream.
  lumo::DaxCtrl sensor;
  sensor.setConnection(&line);
  Session session(sensor, line);
  for (std::size_t at = 0; at < plan.size();) session.run(nextStep(plan, at));
  return 0;
}
