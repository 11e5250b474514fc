/*
 * Checks conversion between QString and eight-bit file name bytes, in both directions. The table
 * tests pass codec and locale in as arguments, so each row can act for another locale without
 * touching the process. The later tests call the versions that take the locale from the system,
 * and the last one starts this binary again as a child under a Japanese locale. Rows without a
 * codec expect UTF-8 bytes, so they need a local eight-bit encoding of UTF-8.
 */
#include <lumo/system/text_conversion.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text_conversion_p.h"

namespace {

using lumo::fromEightBit;
using lumo::toEightBit;

const std::string kShiftJisLog = "\x83\x8d\x83\x4f";                           // "ログ"
const std::string kShiftJisData = kShiftJisLog + "/\x83\x66\x81\x5b\x83\x5e";  // "ログ/データ"
// The literal is split because a hex escape takes every hex digit after it: joined, the "c" of
// "chargements" would become part of \xa9.
const char* const kUtf8Downloads =
    "T\xc3\xa9l\xc3\xa9"
    "chargements";
const char* const kLatin1Downloads =
    "T\xe9l\xe9"
    "chargements";

QString utf8(const char* text) { return QString::fromUtf8(text); }

// Serves both directions: one table reads text as input and bytes as the expected result, the
// other the reverse. The name becomes part of the test's name, so it must be unique in its table
// and hold only letters, digits and underscores.
struct ConversionRow {
  const char* name;
  QString text;
  std::string codec;
  QString locale;
  std::string bytes;
};

void PrintTo(const ConversionRow& row, std::ostream* out) { *out << row.name; }

class ToEightBit : public testing::TestWithParam<ConversionRow> {};

TEST_P(ToEightBit, GivesTheFileNameBytes) {
  const ConversionRow& row = GetParam();
  EXPECT_EQ(toEightBit(row.text, row.codec, row.locale), row.bytes);
}

const ConversionRow kToEightBitRows[] = {
    {"OtherLocaleWithoutCodecUsesLocal8Bit", utf8("Téléchargements"), "", "fr_FR", kUtf8Downloads},
    {"OtherLocaleWithoutCodecKeepsJapanese", utf8("ログ"), "", "en_US", "\xe3\x83\xad\xe3\x82\xb0"},
    {"OtherLocaleWithCodecUsesLatin1", utf8("Téléchargements"), "Shift-JIS", "fr_FR",
     kLatin1Downloads},
    {"OtherLocaleWithCodecMarksTheRest", utf8("ログ/a"), "Shift-JIS", "en_US", "?\?/a"},
    {"JapaneseWithoutCodecHasNoDefaultHere", utf8("ログ"), "", "ja_JP", "\xe3\x83\xad\xe3\x82\xb0"},
    {"JapaneseWithShiftJis", utf8("ログ/scan.log"), "Shift-JIS", "ja_JP",
     kShiftJisLog + "/scan.log"},
    {"JapaneseWithShiftJisAlias", utf8("ログ"), "Shift_JIS", "ja_JP", kShiftJisLog},
    {"UnencodableTextFallsBackAsAWhole", utf8("ログ/Téléchargements"), "Shift-JIS", "ja_JP",
     "?\?/" + std::string(kLatin1Downloads)},
    {"UnknownCodecFallsBack", utf8("ログé"), "No-Such-Codec", "ja_JP", "??\xe9"},
    {"LanguageOnlyIsNotJapan", utf8("ログ"), "Shift-JIS", "ja", "??"},
    {"JapanWithSuffixIsNotJapan", utf8("ログ"), "Shift-JIS", "ja_JP.UTF-8", "??"},
    {"LocaleNameIsCaseSensitive", utf8("ログ"), "Shift-JIS", "ja_jp", "??"},
    {"CodecOutputIsCutAtTheFirstZero", QString("ab") + QChar(0) + "cd", "Shift-JIS", "ja_JP", "ab"},
    {"PlainConversionKeepsEveryByte", QString("ab") + QChar(0) + "cd", "", "C",
     std::string("ab\0cd", 5)},
    // Other names of the Japanese encodings give the same bytes with the text codecs of
    // Qt 5 and of Qt 6 (Core5Compat).
    {"JapaneseWithSjis", utf8("ログ/データ"), "SJIS", "ja_JP", kShiftJisData},
    {"JapaneseWithCp932", utf8("ログ/データ"), "CP932", "ja_JP", kShiftJisData},
    {"JapaneseWithEucJp", utf8("ログ/データ"), "EUC-JP", "ja_JP",
     "\xa5\xed\xa5\xb0/\xa5\xc7\xa1\xbc\xa5\xbf"},
    {"JapaneseWithIso2022Jp", utf8("ログ/データ.log"), "ISO-2022-JP", "ja_JP",
     "\x1b$B%m%0\x1b(B/\x1b$B%G!<%?\x1b(B.log"},
    {"JapaneseWithUtf8", utf8("ログ"), "UTF-8", "ja_JP", "\xe3\x83\xad\xe3\x82\xb0"},
};

INSTANTIATE_TEST_SUITE_P(Table, ToEightBit, testing::ValuesIn(kToEightBitRows),
                         [](const testing::TestParamInfo<ConversionRow>& instance) {
                           return std::string(instance.param.name);
                         });

// ASCII bytes are the same in UTF-8, Latin-1 and Shift-JIS. The path avoids backslash and tilde,
// which some Shift-JIS variants map to other characters.
TEST(ToEightBit, AsciiPathIsTheSameInEveryCase) {
  const QString path = "/home/user/logs/scan_01 (copy).txt";
  for (const char* locale : {"C", "en_US", "fr_FR", "ja", "ja_JP"}) {
    for (const char* codec : {"", "Shift-JIS", "No-Such-Codec"}) {
      EXPECT_EQ(toEightBit(path, codec, locale), path.toStdString()) << locale << " " << codec;
    }
  }
}

class FromEightBit : public testing::TestWithParam<ConversionRow> {};

TEST_P(FromEightBit, GivesTheText) {
  const ConversionRow& row = GetParam();
  EXPECT_EQ(fromEightBit(row.bytes, row.codec, row.locale), row.text);
}

// Reading stops at the first zero byte even without a codec, while the plain conversion to bytes
// keeps what follows, so a text holding a zero does not survive a round trip.
const ConversionRow kFromEightBitRows[] = {
    {"OtherLocaleWithoutCodecUsesLocal8Bit", utf8("Téléchargements"), "", "fr_FR", kUtf8Downloads},
    {"OtherLocaleWithCodecUsesLatin1", utf8("Téléchargements"), "Shift-JIS", "fr_FR",
     kLatin1Downloads},
    {"JapaneseWithShiftJis", utf8("ログ/scan.log"), "Shift-JIS", "ja_JP",
     kShiftJisLog + "/scan.log"},
    {"JapaneseWithoutCodecUsesLocal8Bit", utf8("ログ"), "", "ja_JP", "\xe3\x83\xad\xe3\x82\xb0"},
    {"UnknownCodecUsesLatin1", utf8("é"), "No-Such-Codec", "ja_JP", "\xe9"},
    {"ReadsUpToTheFirstZero", utf8("ab"), "", "C", std::string("ab\0cd", 5)},
    {"CodecReadsUpToTheFirstZero", utf8("ab"), "Shift-JIS", "ja_JP", std::string("ab\0cd", 5)},
};

INSTANTIATE_TEST_SUITE_P(Table, FromEightBit, testing::ValuesIn(kFromEightBitRows),
                         [](const testing::TestParamInfo<ConversionRow>& instance) {
                           return std::string(instance.param.name);
                         });

TEST(DefaultCodecName, GivenNameWinsAndThisSystemHasNoDefault) {
  EXPECT_EQ(lumo::defaultCodecName("EUC-JP"), "EUC-JP");
  EXPECT_EQ(lumo::defaultCodecName(""), "");
}

// The second path mixes é with kana, which neither Latin-1 nor Shift-JIS can hold together, so a
// fallback to either would show here.
TEST(PathConversion, SystemLocaleRoundTrip) {
  for (const char* text : {"/tmp/scan.log", "/tmp/Téléchargements/ログ.log"}) {
    const QString path = utf8(text);
    EXPECT_EQ(lumo::stdStringToQString(lumo::qStringToStdString(path)), path) << text;
  }
}

// QLocale::system() is fixed for the life of a process, so the Japanese locale is tried
// in a child run of this very test with the locale set in its environment.
const char* const kChildMarker = "RIMO_JAPANESE_LOCALE_CHILD";

// Plays two parts: without the marker it starts the child and judges its output; with the marker
// it is the child, and returns before it could start another.
TEST(PathConversion, UnderTheJapaneseSystemLocale) {
  if (std::getenv(kChildMarker) != nullptr) {
    ASSERT_EQ(QLocale::system().name(), "ja_JP");
    EXPECT_EQ(lumo::qStringToStdString(utf8("ログ"), "Shift-JIS"), kShiftJisLog);
    EXPECT_EQ(lumo::stdStringToQString(kShiftJisLog, "Shift-JIS"), utf8("ログ"));
    EXPECT_EQ(lumo::qStringToStdString(utf8("ログ")), "\xe3\x83\xad\xe3\x82\xb0");
    EXPECT_EQ(lumo::qStringToStdString(utf8("ログé"), "Shift-JIS"), "??\xe9");
    return;
  }
  char self[4096];
  // readlink writes no terminating zero, so one byte of the buffer is kept free for it.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  const std::string command = std::string("env LC_ALL=ja_JP.UTF-8 ") + kChildMarker + "=1 '" +
                              self +
                              "' --gtest_filter=PathConversion.UnderTheJapaneseSystemLocale 2>&1";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  // The output is read to its end before pclose waits, since a child blocked on a full pipe would
  // never exit.
  char chunk[512];
  while (fgets(chunk, sizeof chunk, child) != nullptr) output += chunk;
  const int status = pclose(child);
  EXPECT_EQ(status, 0) << output;
  // A filter that matches no test can also exit with 0, so the output must show that one test ran.
  // Renaming this test means changing the filter text above too.
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

}  // namespace
