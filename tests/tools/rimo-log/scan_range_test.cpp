// The scan ranges and the picture-name patterns of the command line.
#include "rimo-log/scan_range.h"
#include "rimo-log/scan_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// The status from parseScanRange has an empty text on success, so one column, why, holds both
// outcomes: "" for an accepted range, or else the exact message expected.
TEST(ScanRange, ReadsEveryFormAndRefusesTheRest) {
  const struct {
    const char* text;
    long first, last;  // -1: to the end
    const char* why;
  } rows[] = {
      {"3:7", 3, 7, ""},
      {"5", 5, 5, ""},
      {"5:", 5, -1, ""},
      {":9", 0, 9, ""},
      {"0:0", 0, 0, ""},
      {"7:3", 0, 0, "ends before it begins"},
      {":", 0, 0, "is no scan range (FIRST:LAST, FIRST:, :LAST or N, counted from 0)"},
      {"", 0, 0, "is no scan range (FIRST:LAST, FIRST:, :LAST or N, counted from 0)"},
      {"-1:3", 0, 0, "is no scan range (FIRST:LAST, FIRST:, :LAST or N, counted from 0)"},
      {"1:2:3", 0, 0, "is no scan range (FIRST:LAST, FIRST:, :LAST or N, counted from 0)"},
      {"a:b", 0, 0, "is no scan range (FIRST:LAST, FIRST:, :LAST or N, counted from 0)"},
      {"99999999999999999999", 0, 0,
       "is no scan range (FIRST:LAST, FIRST:, :LAST or N, counted from 0)"},
  };
  for (const auto& row : rows) {
    rimo_log::ScanRange range;
    EXPECT_EQ(rimo_log::parseScanRange(row.text, range).text(), row.why) << row.text;
    // The 0, 0 in the refused rows are only fillers: range is not looked at after a refusal.
    if (*row.why != '\0') continue;
    EXPECT_EQ(range.first, row.first) << row.text;
    EXPECT_EQ(range.last, row.last) << row.text;
  }
  // Both ends belong to the range: 2:4 holds scan 4 and is over only from scan 5 on.
  rimo_log::ScanRange range;
  rimo_log::parseScanRange("2:4", range);
  EXPECT_FALSE(range.contains(1));
  EXPECT_TRUE(range.contains(4));
  EXPECT_TRUE(range.endsBefore(5));
  // The same object is parsed again on purpose: the open form has to replace the end 4 left by 2:4
  // with -1, and that -1 must not count as an end that lies before scan 1000000.
  rimo_log::parseScanRange("2:", range);
  EXPECT_FALSE(range.endsBefore(1000000));
}

// What a range asks of a log whose last scan is 2, and the text that names it.
TEST(ScanRange, TellsWhetherALogHoldsIt) {
  const struct {
    const char* text;
    // The name is built from the parsed numbers, not copied from the text: :3 comes back as scans
    // 0:3, and a single number drops the plural.
    const char* named;
    const char* beyond;
  } rows[] = {
      {"0:2", "scans 0:2", ""},
      {"2", "scan 2", ""},
      {"1:", "scans 1:", ""},
      {"3", "scan 3", "no scan 3: the last is scan 2"},
      {"5:9", "scans 5:9", "no scans in 5:9: the last is scan 2"},
      {"5:", "scans 5:", "no scans from scan 5 on: the last is scan 2"},
      {"2:9", "scans 2:9", "scans 2:9 run past the end: the last is scan 2"},
      {":3", "scans 0:3", "scans 0:3 run past the end: the last is scan 2"},
  };
  for (const auto& row : rows) {
    rimo_log::ScanRange range;
    ASSERT_TRUE(rimo_log::parseScanRange(row.text, range).ok()) << row.text;
    EXPECT_EQ(range.text(), row.named) << row.text;
    // beyond gives no value when the log holds the range, which value_or turns into the "" of the
    // table. With last scan 2, 5:9 starts past the end and finds nothing, while 2:9 starts inside
    // and only runs past it.
    EXPECT_EQ(range.beyond(2).value_or(""), row.beyond) << row.text;
  }
}

// A short range of a long log moves the bar by its scans; the whole log, or a range to its
// end, by the log's lines.
TEST(RangeProgress, CountsTheScansOfARangeWithAnEnd) {
  rimo_log::ScanRange range;
  rimo_log::parseScanRange("10:69", range);
  const rimo_log::RangeProgress scans(&range);
  // Both ends count: 69 - 10 + 1 = 60 scans, whatever the number of lines. In the same way scan 39
  // is the 30th of the range.
  EXPECT_EQ(scans.total(1000000), 60u);
  EXPECT_EQ(scans.done(5, 400), 0u) << "before the range";
  EXPECT_EQ(scans.done(39, 5000), 30u);
  // range is parsed anew only after the last check on scans, which was given its address.
  rimo_log::parseScanRange("10:", range);
  const rimo_log::RangeProgress lines(&range);
  EXPECT_EQ(lines.total(1000000), 1000000u);
  EXPECT_EQ(lines.done(39, 5000), 5000u);
  // A null range stands for the whole log, so the total is its lines.
  EXPECT_EQ(rimo_log::RangeProgress(nullptr).total(123), 123u);
}

TEST(TimeRange, ReadsEveryFormAndRefusesTheRest) {
  // Unlike a scan range, a time range needs the colon: a lone 5 is refused here.
  const char* const kNoRange =
      "is no time range (FROM:TO, FROM: or :TO, in seconds from the first scan)";
  const struct {
    const char* text;
    double from, to;  // to -1: to the end
    const char* why;
  } rows[] = {
      {"1.5:3", 1.5, 3, ""},
      {"2:", 2, -1, ""},
      {":0.25", 0, 0.25, ""},
      {"0:0", 0, 0, ""},
      {"3:1", 0, 0, "ends before it begins"},
      {"5", 0, 0, kNoRange},
      {":", 0, 0, kNoRange},
      {"-1:2", 0, 0, kNoRange},
      {"1e3:", 0, 0, kNoRange},
      {"1..2:3", 0, 0, kNoRange},
      {"a:b", 0, 0, kNoRange},
  };
  for (const auto& row : rows) {
    rimo_log::TimeRange range;
    EXPECT_EQ(rimo_log::parseTimeRange(row.text, range).text(), row.why) << row.text;
    if (*row.why != '\0') continue;
    // Exact comparison of doubles works because the accepted rows use values that binary holds
    // exactly, such as 1.5 and 0.25.
    EXPECT_EQ(range.from, row.from) << row.text;
    EXPECT_EQ(range.to, row.to) << row.text;
  }
}

TEST(ScanSelection, ChoosesByIndexAndByTimeFromTheFirstTimedScan) {
  constexpr long kWrap = 1L << 24;
  // Scans 100 ms apart across the wrap, scan 2 without time.
  const long stamps[] = {kWrap - 150, kWrap - 50, -1, 150, 250, 350};
  const struct {
    const char* name;
    rimo_log::ScanRange scans;
    // Without a value only the index decides, so scan 2 is chosen although it has no time; the
    // range 0.1:0.3 leaves it out while taking scans 1 and 3, which lie exactly on its ends.
    std::optional<rimo_log::TimeRange> time;
    std::vector<bool> chosen;
  } rows[] = {
      {"AllByIndex", {0, -1}, {}, {true, true, true, true, true, true}},
      {"AcrossTheWrap",
       {0, -1},
       rimo_log::TimeRange{0.1, 0.3},
       {false, true, false, true, false, false}},
      {"ToTheEnd",
       {0, -1},
       rimo_log::TimeRange{0.35, -1},
       {false, false, false, false, true, true}},
      {"BothAtOnce",
       {4, 5},
       rimo_log::TimeRange{0, 0.4},
       {false, false, false, false, true, false}},
  };
  for (const auto& row : rows) {
    // A new selection for each row, fed in log order: next gets only the raw stamp, so the first
    // time and the wraps passed have to be remembered between calls.
    rimo_log::ScanSelection selection(row.scans, row.time);
    for (long i = 0; i < 6; ++i) {
      EXPECT_EQ(selection.next(i, stamps[i]), row.chosen[static_cast<std::size_t>(i)])
          << row.name << " scan " << i;
    }
    // The last stamp with its wrap added, 16777216 + 350. It is the same for every row, even where
    // scan 5 is not chosen or no time is asked for.
    EXPECT_EQ(selection.placed(), kWrap + 350) << row.name;
  }
}

TEST(FramePattern, OneIntegerConversionAndNothingElse) {
  const struct {
    const char* pattern;
    const char* why;
    // Checked only for accepted patterns; the refused rows leave it empty.
    const char* name_of_7;
  } rows[] = {
      {"frame-%04d.png", "", "frame-0007.png"},
      {"%d.png", "", "7.png"},
      {"f%3d.png", "", "f  7.png"},
      {"100%%-%02d.png", "", "100%-07.png"},
      {"frame.png", "holds no number (%d, %Nd or %0Nd)", ""},
      {"%d-%d.png", "holds more than one number", ""},
      {"%s.png", "holds a conversion other than %d, %Nd or %0Nd", ""},
      {"%n.png", "holds a conversion other than %d, %Nd or %0Nd", ""},
      {"%ld.png", "holds a conversion other than %d, %Nd or %0Nd", ""},
      {"%-4d.png", "holds a conversion other than %d, %Nd or %0Nd", ""},
      {"%.4d.png", "holds a conversion other than %d, %Nd or %0Nd", ""},
      {"%*d.png", "holds a conversion other than %d, %Nd or %0Nd", ""},
      {"%4$d.png", "holds a conversion other than %d, %Nd or %0Nd", ""},
      {"%99d.png", "asks for a number wider than 20 digits", ""},
      {"%123d.png", "asks for a number wider than 20 digits", ""},
      {"%0100d.png", "asks for a number wider than 20 digits", ""},
      {"%099999999999999999999d.png", "asks for a number wider than 20 digits", ""},
      {"%0005d.png", "", "00007.png"},
      {"frame%", "holds a conversion other than %d, %Nd or %0Nd", ""},
  };
  for (const auto& row : rows) {
    rimo_log::FramePattern pattern;
    // The width is judged by its value, not its length: %0005d is width 5 and passes, while a
    // width too large for a 64-bit long still has to end in the message about 20 digits.
    EXPECT_EQ(pattern.parse(row.pattern).text(), row.why) << row.pattern;
    if (*row.why == '\0') {
      EXPECT_EQ(pattern.name(7), row.name_of_7) << row.pattern;
    }
  }
  rimo_log::FramePattern pattern;
  ASSERT_TRUE(pattern.parse("f%02d").ok());
  EXPECT_EQ(pattern.name(12345), "f12345") << "a wider number is not cut";
}

}  // namespace
