// The export's own number text: what std::to_string writes, for every length of number.
#include "rimo-log/export_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

namespace {

std::string textOf(long value) {
  rimo_log::Text text;
  text.reserve(rimo_log::kNumberWidth);
  text.put(value);
  return std::string(text.data(), text.size());
}

TEST(ExportText, WholeNumbersAsToStringWritesThem) {
  for (long value :
       {0L,     5L,     9L,      10L,        42L, 99L,  100L,   999L,    1000L,    9999L,
        10000L, 99999L, 100000L, 123456789L, -1L, -10L, -9999L, -10000L, LONG_MAX, LONG_MIN}) {
    EXPECT_EQ(textOf(value), std::to_string(value));
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 10000; ++i) {
    const long value = static_cast<long>(random()) >> (random() % 64);
    ASSERT_EQ(textOf(value), std::to_string(value));
  }
}

// Numbers below 10 000 come from a table of four digits, larger ones in pieces of it: every
// number near zero, each side of every count of digits, and pieces with zeros of their own.
TEST(ExportText, NumbersFromTheTableOfDigitsAreWhole) {
  for (long value = -20001; value <= 20001; ++value)
    ASSERT_EQ(textOf(value), std::to_string(value));
  struct Case {
    const char* name;
    long value;
  } const cases[] = {
      {"a piece of zeros", 10000L},
      {"zeros inside the low piece", 10005L},
      {"zeros at the start of the low piece", 120034L},
      {"the largest of two pieces", 99999999L},
      {"the smallest beyond two pieces", 100000000L},
      {"beyond two pieces, zeros inside", 100000005L},
      {"negative, two pieces", -99990001L},
      {"negative, beyond two pieces", -100000000L},
  };
  for (const Case& c : cases) EXPECT_EQ(textOf(c.value), std::to_string(c.value)) << c.name;
  long power = 1;
  for (int digits = 1; digits <= 18; ++digits) {
    power *= 10;  // 10 to the digits, 10^18 the last that a long holds
    for (long value : {power - 1, power, power + 1, -power + 1, -power, -power - 1}) {
      EXPECT_EQ(textOf(value), std::to_string(value));
    }
  }
}

// The text keeps what it holds while it grows, whether put or stored through room().
TEST(ExportText, WhatIsWrittenStaysAsTheTextGrows) {
  rimo_log::Text text;
  std::string expected;
  for (int round = 0; round < 200; ++round) {
    const std::string row = "row " + std::to_string(round) + ",";
    text.reserve(row.size() + rimo_log::kNumberWidth);
    text.put(row);
    text.put(static_cast<long>(round) * 1000003L);
    expected += row + std::to_string(round * 1000003L);
    // Far more room asked than used, as the formatters ask for a scan's worst case.
    char* out = text.room(4096);
    *out++ = '\n';
    text.commit(out);
    expected += "\n";
  }
  EXPECT_EQ(std::string(text.data(), text.size()), expected);
  text.clear();
  EXPECT_EQ(text.size(), 0u);
}

}  // namespace
