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
  };
  for (const auto& row : rows) {
    EXPECT_EQ(rimo_summary::jsonString(row.text), row.quoted) << row.name;
  }
}

}  // namespace
