// JSON strings: whatever the bytes (a model name with a flipped bit, a file name in another
// encoding), the text is valid JSON in UTF-8 and keeps every byte.
#include "summary/json_text.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonString, IsValidUtf8WhateverTheBytes) {
  const struct {
    const char* name;
    std::string text;
    std::string quoted;
  } rows[] = {
      {"Ascii", "DAX-17KQ", "\"DAX-17KQ\""},
      {"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"ControlCharacters", "a\tb\x01", "\"a\\u0009b\\u0001\""},
      {"Utf8PassesAsItIs", "\xe3\x83\xad\xe3\x82\xb0 \xc3\xa4",
       "\"\xe3\x83\xad\xe3\x82\xb0 \xc3\xa4\""},
      {"FourByteCharacter", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"LoneByteOfBit7", "D\xc1X", "\"D\\u00c1X\""},
      {"LeadByteAtTheEnd", "ab\xc3", "\"ab\\u00c3\""},
      {"CutThreeByteCharacter", "\xe3\x83!", "\"\\u00e3\\u0083!\""},
      {"OverlongForm", "\xc0\x80", "\"\\u00c0\\u0080\""},
      {"Surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"BeyondTheLastCharacter", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
      {"ByteFF", "\xff", "\"\\u00ff\""},
      {"Delete", "a\x7f", "\"a\\u007f\""},
      {"C1ControlInUtf8",
       "a\xc2\x9b"
       "31m",
       "\"a\\u009b31m\""},
      {"LastCharacterBeforeTheC1Controls", "\xc2\xa0", "\"\xc2\xa0\""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(rimo_summary::jsonString(row.text), row.quoted) << row.name;
  }
}

// What a log holds reaches a terminal only as text: a control character in a model name
// (ESC [31m turns the terminal red) is shown as its escape.
TEST(ScreenText, EscapesWhatATerminalWouldActOn) {
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } rows[] = {
      {"Plain", "DAX-17KQ(Velmar Systems Co.,Ltd.)", "DAX-17KQ(Velmar Systems Co.,Ltd.)"},
      {"QuoteAndBackslashStay", "a\"b\\c", "a\"b\\c"},
      {"Escape", "DAX\x1b[31m", "DAX\\u001b[31m"},
      {"CarriageReturnAndBell", "a\rb\x07", "a\\u000db\\u0007"},
      {"Delete", "a\x7f", "a\\u007f"},
      {"C1Control",
       "\xc2\x9b"
       "2J",
       "\\u009b2J"},
      {"LoneByte", "D\x9bX", "D\\u009bX"},
      {"Utf8PassesAsItIs", "\xe3\x83\xad", "\xe3\x83\xad"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(rimo_summary::screenText(row.text), row.shown) << row.name;
  }
}

}  // namespace
