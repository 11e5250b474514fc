// The times of a log's scans in a bag: the recorded spacing kept across the counter's
// run-overs, the neighbours' spacing for a scan recorded without a time stamp; the start
// time as the command line gives it.

#include "rimo-log/bag_timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The stamps run from 0 to 16777215 and then start again at 0, so in AcrossTheWrap the stamp 84
// after kWrap - 100 lies 100 + 84 = 184 ms later.
constexpr long kWrap = 1L << 24;
constexpr std::int64_t kMs = 1000000;
constexpr long kNone = -1;  // a scan without a time stamp

// The expected times count from the log's first scan, which is at 0 whatever its stamp.
struct TimelineCase {
  const char* name;
  std::vector<long> stamps;  // kNone: unstamped
  std::vector<std::int64_t> expected_ms;
};

void PrintTo(const TimelineCase& row, std::ostream* out) { *out << row.name; }

// The scan period is 70 ms throughout.
const TimelineCase kTimelines[] = {
    {"Stamped", {5000, 5100, 5300}, {0, 100, 300}},
    {"AcrossTheWrap", {kWrap - 100, 84, 184}, {0, 184, 284}},
    {"AnUnstampedScanTakesTheSpacingBefore", {1000, 1100, kNone, 1300}, {0, 100, 200, 300}},
    {"UnstampedScansShareTheStepAroundThem", {0, kNone, kNone, 300, kNone}, {0, 70, 140, 300, 400}},
    {"UnstampedFirstScansTakeThePeriod", {kNone, kNone, 1000, 1050, kNone}, {0, 70, 140, 190, 240}},
    {"NothingStamped", {kNone, kNone, kNone}, {0, 70, 140}},
    {"TimeGoingBackIsKept", {1000, 1100, 900, kNone}, {0, 100, -100, 0}},
};

class BagTimes : public testing::TestWithParam<TimelineCase> {};

// Scans are placed one at a time with no look ahead. In {0, none, none, 300, none} no spacing is
// known yet, so the second and third get the period, 70 and 140; the stamp 300 then spans three
// steps of 100, and the last scan lands on 400. A drop from 1100 to 900 is time going back, not a
// run-over, and the scan after it still steps by the earlier 100.
TEST_P(BagTimes, KeepTheRecordedSpacing) {
  rimo_log::BagTimeline timeline;
  std::vector<std::int64_t> times;
  for (long stamp : GetParam().stamps) {
    // The division drops anything below a millisecond, so this comparison can't show an error of a
    // few nanoseconds; the next test compares undivided values.
    times.push_back(timeline.place(stamp != kNone, stamp, 70 * kMs) / kMs);
  }
  EXPECT_EQ(times, GetParam().expected_ms);
}

INSTANTIATE_TEST_SUITE_P(BagTimeline, BagTimes, testing::ValuesIn(kTimelines),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BagTimeline, NanosecondsOfTheRecordedMillisecondsExactly) {
  rimo_log::BagTimeline timeline;
  timeline.place(true, 1, 100 * kMs);
  // The counter's largest step forward within one round must stay positive and not be read as 2 ms
  // back.
  EXPECT_EQ(timeline.place(true, 16777215, 100 * kMs), 16777214 * kMs);
}

struct StartCase {
  const char* text;
  bool good;
  std::int64_t nsec;
};

const StartCase kStarts[] = {
    {"0", true, 0},
    {"1700000000", true, 1700000000000000000},
    {"1700000000.25", true, 1700000000250000000},
    {"1.000000001", true, 1000000001},
    {"4294967295.999999999", true, 4294967295999999999},
    {"4294967296", false, 0},
    {"99999999999", false, 0},
    {"-1", false, 0},
    {"1e9", false, 0},
    {"", false, 0},
    {"1.", false, 0},
    {".5", false, 0},
    {"1.0000000001", false, 0},
    {"12:30", false, 0},
};

TEST(BagTimeline, StartTimesAreSecondsSince1970) {
  for (const StartCase& row : kStarts) {
    // A value that no row expects: a refused text must leave the caller's variable as it was.
    std::int64_t nsec = -7;
    const rimo_status::Status parsed = rimo_log::parseStartTime(row.text, nsec);
    EXPECT_EQ(parsed.ok(), row.good) << "\"" << row.text << "\": " << parsed.text();
    EXPECT_EQ(nsec, row.good ? row.nsec : -7) << row.text;
  }
  EXPECT_EQ(rimo_log::startTimeText(1700000000250000000),
            "1700000000.250000000 (2023-11-14 22:13:20 UTC)");
}

}  // namespace
