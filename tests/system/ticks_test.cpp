/*
 * Checks the millisecond count, the local time of day and the scaled delay. The time of day and
 * the scaled duration are tested with given values, so midnight, time zones and overflow need
 * neither the real clock nor a long sleep. Time zone and delay scale are shared by the whole
 * process, so TimeZone and the Delay fixture put them back after use.
 */
#include <lumo/system/ticks.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "finishes_within.h"
#include "ticks_p.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sets the time zone for one test and restores the previous one.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. Whether
    // TZ was set at all is kept apart, because an empty TZ is not the same as none.
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(Ticks, StartsAtZeroAndCountsUpInMilliseconds) {
  // Must be the first call of ticks() in the process, as later calls count on from it and could
  // exceed 5.
  const int first = lumo::ticks();
  EXPECT_GE(first, 0);
  EXPECT_LE(first, 5) << "the first call counts from its own clock reading";
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int later = lumo::ticks();
  // Run across midnight the count falls back by a day; otherwise it has grown.
  if (later >= first) {
    EXPECT_GE(later - first, 20);
  }
  EXPECT_GT(later, -86400000);
  EXPECT_LT(later, 86400000);
}

TEST(Ticks, SameCountFromEveryThread) {
  const int before = lumo::ticks();
  std::vector<int> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes its own element, and the vector has its full size beforehand, so the
  // references stay valid.
  for (int& value : seen) threads.emplace_back([&value] { value = lumo::ticks(); });
  for (auto& thread : threads) thread.join();
  const int after = lumo::ticks();
  for (int value : seen) {
    if (after < before) break;  // passed midnight meanwhile
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
  }
}

TEST(Ticks, TimeOfDayIsLocal) {
  struct Row {
    const char* zone;
    std::time_t seconds;
    long nanoseconds;
    int msecs;
  };
  // POSIX zone signs run backwards: "JST-9" is nine hours ahead of UTC and "EST5" five behind, so
  // 01:00 UTC gives 20:00 there. Nanoseconds are cut, not rounded: 999999999 gives 999 ms.
  const Row rows[] = {
      {"UTC0", 0, 0, 0},
      {"UTC0", 0, 999999999, 999},
      {"UTC0", 86399, 999000000, 86399999},
      {"UTC0", 86400, 0, 0},  // midnight: the time of day starts again
      {"UTC0", 1700000000, 250000000, (1700000000 % 86400) * 1000 + 250},
      {"JST-9", 0, 0, 9 * 3600 * 1000},
      {"JST-9", 15 * 3600, 0, 0},  // 15:00 UTC is midnight in Tokyo
      {"EST5", 3600, 1000000, 20 * 3600 * 1000 + 1},
  };
  for (const Row& row : rows) {
    TimeZone zone(row.zone);
    EXPECT_EQ(lumo::msecsOfDay(row.seconds, row.nanoseconds), row.msecs)
        << row.zone << " " << row.seconds;
  }
}

TEST(Ticks, CountAcrossMidnightFallsBackByADay) {
  TimeZone zone("UTC0");
  const int before = lumo::msecsOfDay(86399, 900000000);  // 23:59:59.900
  const int after = lumo::msecsOfDay(86400, 100000000);   // 00:00:00.100 the next day
  // 100 - 86399900 = -86399800, which is the 200 ms that passed less one day.
  EXPECT_EQ(after - before, 200 - 86400000);
}

class Delay : public testing::Test {
 protected:
  void TearDown() override { lumo::setDelayScale(1.0); }
};

TEST_F(Delay, ScaledDurationIsTruncatedAndBounded) {
  struct Row {
    int msec;
    double scale;
    int expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Fractions are cut towards zero, so 3 x 0.5 = 1.5 gives 1. Products beyond int stop at its
  // limits, and NaN gives 0.
  const Row rows[] = {
      {10, 1.0, 10},           {1, 0.5, 0},        {3, 0.5, 1},     {10, 2.5, 25},
      {0, 100.0, 0},           {-5, 1.0, -5},      {10, -1.0, -10}, {INT_MAX, 4.0, INT_MAX},
      {INT_MIN, 4.0, INT_MIN}, {10, inf, INT_MAX}, {10, nan, 0},    {INT_MAX, 1.0, INT_MAX},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(lumo::scaledDelay(row.msec, row.scale), row.expected)
        << row.msec << " x " << row.scale;
  }
}

TEST_F(Delay, SleepsAtLeastTheScaledTime) {
  auto start = Clock::now();
  lumo::delay(20);
  // Only a lower bound is checked, since a busy machine may wake the thread late.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));

  lumo::setDelayScale(2.0);
  start = Clock::now();
  lumo::delay(10);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
}

TEST_F(Delay, NothingToSleepReturns) {
  // Each of these would sleep for days if the scale or the sign were ignored.
  test_support::finishesWithin(std::chrono::seconds(10), "a delay with nothing to sleep", [] {
    // The scale is 1.0 here, so the negative time alone must prevent the sleep; the later calls
    // use a whole day and rely on the scale.
    lumo::delay(-86400000);
    lumo::setDelayScale(0.0);
    lumo::delay(86400000);
    lumo::setDelayScale(std::numeric_limits<double>::quiet_NaN());
    lumo::delay(86400000);
    lumo::setDelayScale(-1.0);
    lumo::delay(86400000);
  });
}

}  // namespace
