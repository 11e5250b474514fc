// The time of a log's scans as one clock: wraps of the 24-bit time stamp counted, steps
// back told apart.
#include "summary/log_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Step = rimo_summary::LogClock::Step;

// One more than the largest 24-bit stamp: stamps run from 0 to 16777215.
constexpr long kWrap = 1L << 24;

// A fall of more than half the range counts as a wrap, a smaller one as a step back: kWrap - 100
// to 50 is 150 forward, 78100 to 48200 is 29900 back.
TEST(LogClock, CountsWrapsAndTellsStepsBack) {
  const struct {
    const char* name;
    std::vector<long> stamps;
    std::vector<Step> kinds;
    long last_step;
    // The last stamp plus kWrap for each wrap; a step back keeps the wraps counted, so
    // BackAfterAWrap ends at kWrap + 100.
    long long unwrapped;
    int wraps;
  } rows[] = {
      {"Forward", {100, 200, 350}, {Step::kFirst, Step::kForward, Step::kForward}, 150, 350, 0},
      {"TheSameStampAgain", {100, 100}, {Step::kFirst, Step::kForward}, 0, 100, 0},
      {"AcrossAWrap", {kWrap - 100, 50}, {Step::kFirst, Step::kForward}, 150, kWrap + 50, 1},
      {"TwoWraps",
       {kWrap - 10, 10, kWrap / 2, kWrap - 5, 5},
       {Step::kFirst, Step::kForward, Step::kForward, Step::kForward, Step::kForward},
       10,
       2 * kWrap + 5,
       2},
      {"BackByLessThanHalfTheRange",
       {48200, 78100, 48200},
       {Step::kFirst, Step::kForward, Step::kBack},
       -29900,
       48200,
       0},
      {"BackAfterAWrap",
       {kWrap - 100, 900, 100},
       {Step::kFirst, Step::kForward, Step::kBack},
       -800,
       kWrap + 100,
       1},
  };
  for (const auto& row : rows) {
    // A new clock for each row, so that its first stamp gives kFirst.
    rimo_summary::LogClock clock;
    std::vector<Step> kinds;
    for (long stamp : row.stamps) kinds.push_back(clock.add(stamp));
    EXPECT_EQ(kinds, row.kinds) << row.name;
    EXPECT_EQ(clock.step(), row.last_step) << row.name;
    EXPECT_EQ(clock.unwrapped(), row.unwrapped) << row.name;
    EXPECT_EQ(clock.wraps(), row.wraps) << row.name;
  }
}

}  // namespace
