#include <lumo/log/rimo_log_reader.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <lumo/system/text_conversion.h>
#include "encoder/rimo_encoder.h"

namespace {

using Lines = std::vector<std::string>;

class LogFile {
 public:
  LogFile() { EXPECT_TRUE(dir_.isValid()); }

  std::string write(const std::string& bytes, const char* name = "scan.log") {
    const std::string path = dir_.filePath(name).toStdString();
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
  }
  QString dirPath() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// One readBlock call: what it returns, the lines it gives and eof() after it.
struct Read {
  bool result;
  Lines lines;
  bool eof;
};

struct ReaderRow {
  const char* name;
  std::string bytes;
  std::vector<Read> reads;
};

void PrintTo(const ReaderRow& row, std::ostream* out) { *out << row.name; }

class ReadBlock : public testing::TestWithParam<ReaderRow> {};

TEST_P(ReadBlock, SplitsTheFileIntoBlocks) {
  const ReaderRow& row = GetParam();
  LogFile file;
  RimoLogReader reader(file.write(row.bytes));
  EXPECT_FALSE(reader.eof()) << "nothing has been read yet";
  for (size_t i = 0; i < row.reads.size(); ++i) {
    const Read& read = row.reads[i];
    Lines lines = {"left over"};
    EXPECT_EQ(reader.readBlock(lines), read.result) << "call " << i + 1;
    EXPECT_EQ(lines, read.lines) << "call " << i + 1;
    EXPECT_EQ(reader.eof(), read.eof) << "call " << i + 1;
    EXPECT_EQ(reader.failed(), read.eof) << "call " << i + 1;
  }
}

std::string withNul(const char* text, size_t size) { return std::string(text, size); }

const ReaderRow kReaderRows[] = {
    {"LastLineEndsWithLf", "A\nB\n", {{true, {"A", "B"}, true}, {false, {}, true}}},
    {"LastLineWithoutLf", "A\nB", {{true, {"A", "B"}, true}, {false, {}, true}}},
    {"EmptyLineAfterTheLastBlock",
     "A\nB\n\n",
     {{true, {"A", "B"}, false}, {false, {}, true}, {false, {}, true}}},
    {"TwoEmptyLinesEncloseAnEmptyBlock",
     "A\n\n\nB\n",
     {{true, {"A"}, false}, {false, {}, false}, {true, {"B"}, true}}},
    {"EmptyFile", "", {{false, {}, true}, {false, {}, true}}},
    {"OnlyEmptyLines", "\n\n", {{false, {}, false}, {false, {}, false}, {false, {}, true}}},
    {"CrLfReadsLikeLf",
     "A\r\nB\r\n\r\nC\r\n",
     {{true, {"A", "B"}, false}, {true, {"C"}, true}, {false, {}, true}}},
    {"BlanksMakeALine", "A\n \t \nB\n", {{true, {"A", " \t ", "B"}, true}}},
    {"SpacesAreKept", "  GD \n\tx\t\n", {{true, {"  GD ", "\tx\t"}, true}}},
    {"OnlyTheCrBeforeLfIsDropped", "A\r\r\nB\rC\n", {{true, {"A\r", "B\rC"}, true}}},
    {"CrAtTheEndWithoutLfStays", "A\nB\r", {{true, {"A", "B\r"}, true}}},
    // Without LF the whole file is a single line; nothing is lost or split.
    {"CrOnlyLineEndsGiveOneLine",
     "GD\r00P\r\rBM\r00P\r",
     {{true, {"GD\r00P\r\rBM\r00P\r"}, true}, {false, {}, true}}},
    {"NulBytesStayInTheLine",
     withNul("A\0B\n\0\n\nC", 8),
     {{true, {withNul("A\0B", 3), withNul("\0", 1)}, false}, {true, {"C"}, true}}},
    {"TruncatedBlockKeepsItsPartialLastLine",
     "BM\n00P\n\nGD0044072501\n00P\n0Bh",
     {{true, {"BM", "00P"}, false}, {true, {"GD0044072501", "00P", "0Bh"}, true}}},
};

INSTANTIATE_TEST_SUITE_P(Table, ReadBlock, testing::ValuesIn(kReaderRows),
                         [](const testing::TestParamInfo<ReaderRow>& instance) {
                           return std::string(instance.param.name);
                         });

TEST(LogReader, BinaryDataIsSplitOnlyAtLf) {
  std::string bytes;
  for (int round = 0; round < 3; ++round) {
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  }
  LogFile file;
  RimoLogReader reader(file.write(bytes));
  std::string joined;
  Lines lines;
  int calls = 0;
  while (!reader.eof() && calls++ < 100) {
    reader.readBlock(lines);
    for (const std::string& line : lines) joined += line + '\n';
  }
  EXPECT_TRUE(reader.eof());
  // Every byte but the line ends comes back, in order; 0x0d before 0x0a never occurs here.
  std::string expected;
  for (char ch : bytes) {
    if (ch != '\n') expected += ch;
  }
  std::string got;
  for (char ch : joined) {
    if (ch != '\n') got += ch;
  }
  EXPECT_EQ(got, expected);
}

// No response line is longer than a few dozen characters: a line keeps its first
// kMaxLineLength characters, the rest is read and dropped, and the block says which line.
TEST(LogReader, ALineBeyondTheBoundKeepsItsFirstCharacters) {
  const std::string line(100000, 'x');
  LogFile file;
  RimoLogReader reader(file.write("GD\n" + line + "\nEND\n\nBM\n"));
  Lines lines;
  ASSERT_TRUE(reader.readBlock(lines));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], line.substr(0, RimoLogReader::kMaxLineLength));
  EXPECT_EQ(lines[2], "END");
  EXPECT_EQ(reader.longLine(), 1);
  EXPECT_TRUE(reader.readBlock(lines));
  EXPECT_EQ(lines, Lines{"BM"});
  EXPECT_EQ(reader.longLine(), -1);
  EXPECT_EQ(reader.blockLine(), 5);
}

struct BoundRow {
  const char* name;
  std::string line;  // as it stands in the file, line end included
  std::string kept;
  bool cut;
};
void PrintTo(const BoundRow& row, std::ostream* out) { *out << row.name; }

class LineBound : public testing::TestWithParam<BoundRow> {};

TEST_P(LineBound, CountsTheCharactersWithoutTheLineEnd) {
  LogFile file;
  RimoLogReader reader(file.write("A\n" + GetParam().line + "B\n"));
  Lines lines;
  ASSERT_TRUE(reader.readBlock(lines));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1] == GetParam().kept) << "kept " << lines[1].size() << " characters";
  EXPECT_EQ(lines[2], "B");
  EXPECT_EQ(reader.longLine(), GetParam().cut ? 1 : -1);
}

std::vector<BoundRow> boundRows() {
  const std::size_t bound = RimoLogReader::kMaxLineLength;
  const std::string full(bound, 'x');
  return {
      {"AtTheBound", full + "\n", full, false},
      {"AtTheBoundWithCrLf", full + "\r\n", full, false},
      {"OneBeyond", full + "y\n", full, true},
      {"OneBeyondWithCrLf", full + "y\r\n", full, true},
      {"ACrBeyondTheBoundThatIsNoLineEnd", full + "\r\r\n", full, true},
      {"FarBeyond", std::string(5 * bound + 17, 'z') + "\n", std::string(bound, 'z'), true},
  };
}
INSTANTIATE_TEST_SUITE_P(Rows, LineBound, testing::ValuesIn(boundRows()),
                         [](const testing::TestParamInfo<BoundRow>& param_info) {
                           return std::string(param_info.param.name);
                         });

// A sparse file: a line of hundreds of megabytes costs no disk and no memory to read.
TEST(LogReader, AHugeLineIsReadAwayWithoutStoringIt) {
  LogFile file;
  const std::string path = file.write("GD0044072501\n");
  constexpr off_t kHuge = off_t{100} << 20;
  {
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(kHuge);  // the hole reads as NUL bytes
    out << "\nEND\n\nBM\n00P\n";
  }
  RimoLogReader reader(path);
  Lines lines;
  ASSERT_TRUE(reader.readBlock(lines));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].size(), RimoLogReader::kMaxLineLength);
  EXPECT_LE(lines[1].capacity(), 2 * RimoLogReader::kMaxLineLength) << "grew with the line";
  EXPECT_EQ(lines[2], "END");
  EXPECT_EQ(reader.longLine(), 1);
  ASSERT_TRUE(reader.readBlock(lines));
  EXPECT_EQ(lines, (Lines{"BM", "00P"}));
  EXPECT_EQ(reader.blockLine(), 5);
}

TEST(LogReader, AFileOfOneEndlessLineEndsAtTheBound) {
  LogFile file;
  const std::string path = file.write("");
  std::filesystem::resize_file(path, std::uintmax_t{64} << 20);
  RimoLogReader reader(path);
  Lines lines;
  ASSERT_TRUE(reader.readBlock(lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), RimoLogReader::kMaxLineLength);
  EXPECT_TRUE(reader.eof());
  EXPECT_FALSE(reader.readBlock(lines));
}

// A file of lines without empty ones (a log of another format, say) would otherwise be one
// block as large as the file.
TEST(LogReader, ABlockKeepsItsFirstLinesUpToTheBound) {
  std::string text;
  constexpr int kLines = 200000;
  for (int i = 0; i < kLines; ++i) text += "line " + std::to_string(i) + "\n";
  text += "\nBM\n";
  LogFile file;
  RimoLogReader reader(file.write(text));
  Lines lines;
  ASSERT_TRUE(reader.readBlock(lines));
  ASSERT_GT(lines.size(), 1000u) << "more than any response has";
  ASSERT_LT(lines.size(), static_cast<std::size_t>(kLines));
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], "line " + std::to_string(i));
    bytes += lines[i].size() + sizeof(std::string);
  }
  EXPECT_LE(bytes, RimoLogReader::kMaxBlockBytes);
  EXPECT_EQ(reader.droppedLines(), kLines - static_cast<long>(lines.size()));
  ASSERT_TRUE(reader.readBlock(lines));
  EXPECT_EQ(lines, Lines{"BM"});
  EXPECT_EQ(reader.droppedLines(), 0);
  EXPECT_EQ(reader.blockLine(), kLines + 2);
}

TEST(LogReader, CountsTheLineOfEveryBlock) {
  LogFile file;
  RimoLogReader reader(file.write("A\nB\n\nC\n\n\nD\r\nE\r\n\r\nF"));
  Lines lines;
  std::vector<std::pair<bool, long>> blocks;
  // Bounded: a reader that never fails would otherwise loop here for good.
  for (int calls = 0; !reader.failed() && calls < 100; ++calls) {
    const bool read = reader.readBlock(lines);
    blocks.emplace_back(read, reader.blockLine());
  }
  const std::vector<std::pair<bool, long>> expected{
      {true, 1}, {true, 4}, {false, 6}, {true, 7}, {true, 10}};
  EXPECT_EQ(blocks, expected);
}

// Each block read, with the line it starts at, until nothing more can be read.
std::vector<std::pair<Lines, long>> blocksOf(RimoLogReader& reader) {
  std::vector<std::pair<Lines, long>> blocks;
  Lines lines;
  for (int calls = 0; !reader.failed() && calls < 1000; ++calls) {
    if (reader.readBlock(lines)) blocks.emplace_back(lines, reader.blockLine());
  }
  return blocks;
}

using Piece = RimoLogReader::Piece;

struct PiecesRow {
  const char* name;
  std::string bytes;
  std::vector<Piece> pieces;
  std::vector<std::pair<Lines, long>> blocks;
};
void PrintTo(const PiecesRow& row, std::ostream* out) { *out << row.name; }

class ReadPieces : public testing::TestWithParam<PiecesRow> {};

TEST_P(ReadPieces, ReadsThePiecesAsOneFile) {
  const PiecesRow& row = GetParam();
  LogFile file;
  RimoLogReader reader(file.write(row.bytes), row.pieces);
  EXPECT_EQ(blocksOf(reader), row.blocks);
  EXPECT_TRUE(reader.eof());
}

std::vector<PiecesRow> piecesRows() {
  const std::string big(3 * 64 * 1024, 'x');  // longer than a read of the reader
  constexpr std::uint64_t kEnd = Piece::kToTheEnd;
  return {
      {"FromABlockOnward", "A\nB\n\nC\n\nD\n", {{5, kEnd, 4}}, {{{"C"}, 4}, {{"D"}, 6}}},
      {"ABlockBeforeTheRest",
       "A\nB\n\nC\n\nD\n",
       {{0, 5, 1}, {8, kEnd, 6}},
       {{{"A", "B"}, 1}, {{"D"}, 6}}},
      {"APieceEndsWhereItSays", "A\n\nB\n\nC\n", {{3, 3, 3}}, {{{"B"}, 3}}},
      {"CrLfLineEnds",
       "A\r\n\r\nB\r\n\r\nC\r\n",
       {{0, 5, 1}, {10, kEnd, 5}},
       {{{"A"}, 1}, {{"C"}, 5}}},
      {"AnEmptyBlockAtAPieceStart",
       "A\n\n\nB\n",
       {{0, 3, 1}, {3, kEnd, 3}},
       {{{"A"}, 1}, {{"B"}, 4}}},
      {"PiecesLongerThanARead",
       "A\n" + big + "\n\nB\n\nC\n",
       {{0, big.size() + 4, 1}, {big.size() + 7, kEnd, 6}},
       {{{"A", big.substr(0, RimoLogReader::kMaxLineLength)}, 1}, {{"C"}, 6}}},
      {"AnEmptyPieceIsPassed", "A\n\nB\n", {{0, 0, 1}, {3, kEnd, 3}}, {{{"B"}, 3}}},
  };
}
INSTANTIATE_TEST_SUITE_P(Rows, ReadPieces, testing::ValuesIn(piecesRows()),
                         [](const testing::TestParamInfo<PiecesRow>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST(LogReader, MissingFileIsNotOpen) {
  RimoLogReader reader("/nonexistent/rimo/scan.log");
  EXPECT_TRUE(reader.eof());
  EXPECT_TRUE(reader.failed());
  Lines lines = {"left over"};
  EXPECT_FALSE(reader.readBlock(lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(reader.eof());
}

TEST(LogReader, ReadErrorEndsReadingWithoutEof) {
  // The process's own memory file opens, but reading it at offset 0 (an address that is
  // never mapped) fails with an I/O error.
  RimoLogReader reader("/proc/self/mem");
  Lines lines = {"left over"};
  EXPECT_FALSE(reader.readBlock(lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(reader.failed());
  EXPECT_FALSE(reader.eof());
  EXPECT_FALSE(reader.readBlock(lines));
  EXPECT_FALSE(reader.eof());
}

// Only a regular file holds a recording. A folder opens as a stream on Linux, a named pipe
// without a writer would block the open (and the window) for ever, and /dev/zero would
// grow one endless line: none of them is read.
TEST(LogReader, OnlyARegularFileIsRead) {
  LogFile file;
  const std::string folder = file.dirPath().toStdString();
  const std::string pipe = folder + "/pipe.log";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {folder, pipe, std::string("/dev/zero")}) {
    RimoLogReader reader(path);
    EXPECT_TRUE(reader.eof()) << path;
    Lines lines = {"left over"};
    EXPECT_FALSE(reader.readBlock(lines)) << path;
    EXPECT_TRUE(lines.empty()) << path;
    EXPECT_TRUE(reader.eof()) << path;
  }
}

// What a tool needs to tell "cannot read this file" from "read it, found nothing".
TEST(LogReader, IsOpenOnlyOnARegularFile) {
  LogFile file;
  EXPECT_TRUE(RimoLogReader(file.write("")).isOpen()) << "an empty log is a log";
  EXPECT_FALSE(RimoLogReader("/nonexistent/rimo/scan.log").isOpen());
  EXPECT_FALSE(RimoLogReader(file.dirPath().toStdString()).isOpen());
}

TEST(LogReader, EndOfFileIsSticky) {
  LogFile file;
  const std::string path = file.write("A\n");
  RimoLogReader reader(path);
  Lines lines;
  EXPECT_TRUE(reader.readBlock(lines));
  ASSERT_TRUE(reader.eof());
  std::ofstream(path, std::ios::app) << "B\n";  // the file grows after the end was seen
  EXPECT_FALSE(reader.readBlock(lines));
  EXPECT_TRUE(reader.eof());
}

// A log as the encoder writes it, read back block for block, with LF and with CR LF.
std::vector<Lines> recordedBlocks() {
  rimo_encoder::RangeEcho gd;
  rimo_encoder::RangeEcho md;
  md.command = "MD";
  md.remaining = 99;
  const std::vector<long> values(682, 1234);
  return {rimo_encoder::simpleResponse("BM"),
          rimo_encoder::parameterResponse(rimo_encoder::defaultParameter()),
          rimo_encoder::scanResponse(gd, 1000, values, 0),
          rimo_encoder::acknowledge(md),
          rimo_encoder::scanResponse(md, 1100, values),
          rimo_encoder::simpleResponse("QT")};
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

std::string encodedLog() {
  std::ostringstream log;
  rimo_encoder::LogWriter writer(log);
  for (const Lines& block : recordedBlocks()) writer.block(block);
  return log.str();
}

TEST(LogReader, ReadsAnEncodedLogBlockForBlock) {
  for (const std::string& bytes : {encodedLog(), crlf(encodedLog())}) {
    LogFile file;
    RimoLogReader reader(file.write(bytes));
    std::vector<Lines> read;
    Lines lines;
    // One call more than the log has blocks at most: a reader that never ends stops here.
    while (read.size() <= recordedBlocks().size() && reader.readBlock(lines)) read.push_back(lines);
    EXPECT_EQ(read, recordedBlocks());
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(reader.eof());
  }
}

// Read from any block on, behind the log's first block, an encoded log gives the blocks
// and lines that reading it whole gives from there.
TEST(LogReader, APieceFromAnyBlockReadsAsTheWholeFileFromThere) {
  for (const std::string& bytes : {encodedLog(), crlf(encodedLog())}) {
    LogFile file;
    const std::string path = file.write(bytes);
    RimoLogReader whole_reader(path);
    const std::vector<std::pair<Lines, long>> whole = blocksOf(whole_reader);
    // Where each block starts: just after an empty line.
    std::vector<std::uint64_t> starts{0};
    long line = 1;
    std::vector<long> lines{1};
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      if (bytes[i] != '\n') continue;
      ++line;
      const bool empty = bytes[i + 1] == '\n' || bytes.compare(i + 1, 2, "\r\n") == 0;
      const std::size_t start = i + (bytes[i + 1] == '\n' ? 2 : 3);
      if (!empty || start >= bytes.size()) continue;
      starts.push_back(start);
      lines.push_back(line + 1);
    }
    ASSERT_EQ(starts.size(), whole.size());
    const std::uint64_t first_size = starts[1];
    for (std::size_t b = 1; b < starts.size(); ++b) {
      RimoLogReader reader(path, {{0, first_size, 1}, {starts[b], Piece::kToTheEnd, lines[b]}});
      std::vector<std::pair<Lines, long>> expected{whole.front()};
      expected.insert(expected.end(), whole.begin() + static_cast<long>(b), whole.end());
      EXPECT_EQ(blocksOf(reader), expected) << "from block " << b;
    }
  }
}

// What one readBlock call gave.
struct BlockRead {
  bool result;
  Lines lines;
  long line;      // blockLine()
  int long_line;  // longLine()
  bool operator==(const BlockRead& other) const {
    return result == other.result && lines == other.lines && line == other.line &&
           long_line == other.long_line;
  }
};

std::ostream& operator<<(std::ostream& out, const BlockRead& read) {
  out << (read.result ? "block" : "no block") << " at line " << read.line << ", long line "
      << read.long_line << ", lines";
  for (const std::string& line : read.lines) out << " [" << line.size() << "]";
  return out;
}

// The blocks of bytes as a plain split gives them, call for call until the end of the file:
// a line ends at an LF, a CR just before the LF goes with it, a line keeps its first
// kMaxLineLength characters, and a block ends at an empty line or the end of the file.
std::vector<BlockRead> splitPlainly(const std::string& bytes) {
  Lines lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t lf = bytes.find('\n', at);
    if (lf == std::string::npos) {
      lines.push_back(bytes.substr(at));
      break;
    }
    const std::size_t end = lf > at && bytes[lf - 1] == '\r' ? lf - 1 : lf;
    lines.push_back(bytes.substr(at, end - at));
    at = lf + 1;
  }
  std::vector<BlockRead> blocks;
  for (std::size_t next = 0;;) {
    BlockRead block{false, {}, static_cast<long>(next) + 1, -1};
    bool at_the_end = false;
    for (;;) {
      if (next == lines.size()) {
        at_the_end = true;
        break;
      }
      const std::string& line = lines[next++];
      if (line.empty()) break;
      if (line.size() > RimoLogReader::kMaxLineLength && block.long_line < 0) {
        block.long_line = static_cast<int>(block.lines.size());
      }
      block.lines.push_back(line.substr(0, RimoLogReader::kMaxLineLength));
    }
    block.result = !block.lines.empty();
    blocks.push_back(block);
    if (at_the_end) return blocks;
  }
}

std::vector<BlockRead> readCallByCall(RimoLogReader& reader, std::size_t most_calls) {
  std::vector<BlockRead> blocks;
  Lines lines = {"left over"};
  while (!reader.failed() && blocks.size() < most_calls) {
    const bool result = reader.readBlock(lines);
    blocks.push_back({result, lines, reader.blockLine(), reader.longLine()});
  }
  return blocks;
}

// The reader's read size: a line that ends inside one read is taken at once, any other one
// (across two reads, beyond the bound, at the end of the file) by a general loop.
constexpr std::size_t kReadSize = 64 * 1024;

// size bytes of short lines that end in an empty line, to put what follows at a chosen
// offset of the file.
std::string paddingOf(std::size_t size) {
  std::string padding;
  while (padding.size() + 1 < size) {
    const std::size_t line = std::min<std::size_t>(size - 1 - padding.size(), 80);
    padding += std::string(line - 1, 'p') + '\n';
  }
  return padding + '\n';
}

// Where in a row's bytes a read may end: at each of its line ends and CRs, two bytes either
// side of them, and at its start and end.
std::vector<std::size_t> splitsNearLineEnds(const std::string& bytes) {
  std::vector<std::size_t> splits;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    bool near = i == 0 || i == bytes.size();
    for (std::size_t k = i > 2 ? i - 2 : 0; k < std::min(bytes.size(), i + 3) && !near; ++k) {
      near = bytes[k] == '\n' || bytes[k] == '\r';
    }
    if (near) splits.push_back(i);
  }
  return splits;
}

struct ReadEndRow {
  const char* name;
  std::string bytes;  // the end of the file
};
void PrintTo(const ReadEndRow& row, std::ostream* out) { *out << row.name; }

class ReadEnds : public testing::TestWithParam<ReadEndRow> {};

// Every line comes out as a plain split of the file has it, wherever a read of the file
// ends in the line or its line end: read whole, and read as two pieces, the second starting
// behind the file's first block (so that its reads end elsewhere in the file).
TEST_P(ReadEnds, GiveTheLinesOfAPlainSplit) {
  const std::string& row = GetParam().bytes;
  const std::string head = "H\n\n";
  LogFile file;
  for (const std::size_t split : splitsNearLineEnds(row)) {
    // The second piece's reads begin behind head: one of them ends at split.
    const std::size_t before = (split / kReadSize + 1) * kReadSize - split;
    const std::string bytes = head + paddingOf(before) + row;
    const std::vector<BlockRead> expected = splitPlainly(bytes);
    const std::string path = file.write(bytes);
    RimoLogReader whole(path);
    EXPECT_EQ(readCallByCall(whole, expected.size() + 1), expected) << "split at " << split;
    RimoLogReader pieces(path, {{0, head.size(), 1}, {head.size(), Piece::kToTheEnd, 3}});
    EXPECT_EQ(readCallByCall(pieces, expected.size() + 1), expected)
        << "split at " << split << ", in pieces";
    if (HasFailure()) return;
  }
}

std::vector<ReadEndRow> readEndRows() {
  const std::size_t bound = RimoLogReader::kMaxLineLength;
  return {
      {"LfLineEnds", "GD\n00P\n\nBM\n\n\nX\n"},
      {"CrLfLineEnds", "GD\r\n00P\r\n\r\nBM\r\n\r\n\r\nX\r\n"},
      {"CrsThatEndNoLine", "A\r\r\nB\rC\n\r\r\n\rD\n"},
      {"ALastLineWithoutLineEnd", "A\nBC"},
      {"ALastLineEndingInCr", "A\nBC\r"},
      {"NulBytes", withNul("A\0\n\0\r\n\n\0\n\0", 10)},
      {"AnEncodedLog", encodedLog()},
      {"AnEncodedLogWithCrLf", crlf(encodedLog())},
      // Lines of about a whole read, which begin at a read's start at split 0.
      {"ALineOneShortOfTheBound", std::string(bound - 1, 'x') + "\nB\n"},
      {"ALineOneShortOfTheBoundWithCrLf", std::string(bound - 1, 'x') + "\r\nB\n"},
      {"ALineAtTheBound", std::string(bound, 'x') + "\nB\n"},
      {"ALineAtTheBoundWithCrLf", std::string(bound, 'x') + "\r\nB\n"},
      {"ALineOneBeyondTheBound", std::string(bound + 1, 'x') + "\nB\n"},
      {"ALineOneBeyondTheBoundWithCrLf", std::string(bound + 1, 'x') + "\r\nB\n"},
  };
}
INSTANTIATE_TEST_SUITE_P(Rows, ReadEnds, testing::ValuesIn(readEndRows()),
                         [](const testing::TestParamInfo<ReadEndRow>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The path shown in the window reaches the file through lumo::qStringToStdString.
class LogInFolder : public testing::TestWithParam<const char*> {};

TEST_P(LogInFolder, OpensThroughThePathConversion) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString folder = root.filePath(QString::fromUtf8(GetParam()));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + QString::fromUtf8("/ログ scan.log");

  std::ostringstream log;
  rimo_encoder::LogWriter(log).block(rimo_encoder::simpleResponse("BM"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(log.str().data(), static_cast<qint64>(log.str().size()));
  out.close();

  RimoLogReader reader(lumo::qStringToStdString(path));
  EXPECT_FALSE(reader.eof());
  Lines lines;
  EXPECT_TRUE(reader.readBlock(lines));
  EXPECT_EQ(lines, (Lines{"BM", "00P"}));
}

// Named in an encoding other than the file system's, the path names no file: the reader
// is simply not open, as for a missing file.
TEST(LogReader, PathInAnotherEncodingOpensNothing) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString path = root.filePath(QString::fromUtf8("ログ.log"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("BM\n00P\n\n");
  out.close();

  RimoLogReader reader(lumo::qStringToStdString(path, "Shift-JIS"));
  EXPECT_TRUE(reader.eof());
  Lines lines;
  EXPECT_FALSE(reader.readBlock(lines));
}

// Named by what each folder name is made of: a row's own characters cannot name a test.
std::string folderKind(const testing::TestParamInfo<const char*>& row) {
  static const char* const kKinds[] = {"Accented", "Japanese", "Ascii"};
  return kKinds[row.index];
}

INSTANTIATE_TEST_SUITE_P(Folders, LogInFolder,
                         testing::Values("Téléchargements", "ログ", "plain_ascii"), folderKind);

}  // namespace
