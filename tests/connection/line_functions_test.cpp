#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <lumo/connection/connection.h>
#include <lumo/connection/custom_connection.h>

namespace {

using lumo::CustomConnection;

// A connection that answers receive from a script of bytes, then a fixed result, and
// records every timeout it was asked to wait.
class ScriptedConnection : public CustomConnection {
 public:
  explicit ScriptedConnection(int silent_result = 0) : silent_result_(silent_result) {}

  // The timeout is recorded before the read, so calls that find nothing count too. When no byte
  // comes, silent_result_ is returned instead, which lets a test choose between 0 and -1 as the
  // sign of silence.
  int receive(char* buffer, int count, int timeout) override {
    timeouts.push_back(timeout);
    const int got = CustomConnection::receive(buffer, count, timeout);
    return got > 0 ? got : silent_result_;
  }

  // One entry for each receive call, so its size also tells how often the line was asked.
  std::vector<int> timeouts;

 private:
  int silent_result_;
};

// Result and text are compared together because an empty line and a timeout both leave empty text:
// the first gives 0, the second -1.
struct Line {
  int result;
  std::string text;
  bool operator==(const Line& other) const { return result == other.result && text == other.text; }
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << line.result << " \"" << line.text << '"';
}

// The text is taken up to the first NUL, so readline must terminate the buffer even on a timeout;
// the '#' filling would show up if it did not. For a line that itself holds a NUL, what follows it
// is not compared, only the length.
Line readLine(lumo::Connection& connection, int size = 81, int timeout = 5) {
  std::vector<char> buffer(static_cast<size_t>(size), '#');
  const int result = lumo::readline(connection, buffer.data(), size, timeout);
  return {result, std::string(buffer.data())};
}

// readline's result and every character of its line, NULs too.
Line wholeLine(lumo::Connection& connection, int size) {
  std::vector<char> buffer(static_cast<size_t>(size), '#');
  const int result = lumo::readline(connection, buffer.data(), size, 5);
  return {result, std::string(buffer.data(), static_cast<size_t>(std::max(result, 0)))};
}

// The same of readlineView. The buffer's bytes are left alone when the line lies in the
// connection: its '#'s show any byte written there.
Line viewLine(lumo::Connection& connection, int size) {
  std::vector<char> buffer(static_cast<size_t>(size), '#');
  const char* text = nullptr;
  const int result = lumo::readlineView(connection, buffer.data(), size, 5, &text);
  if (text != buffer.data()) {
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(buffer.size(), '#'));
  }
  return {result, std::string(text, static_cast<size_t>(std::max(result, 0)))};
}

struct ReadlineRow {
  const char* name;
  std::string bytes;
  // Counts the terminating NUL: a size of 4 has room for three characters.
  int size;
  std::vector<Line> lines;  // one per call, the last one after the bytes ran out
};

// Failure messages then show the row's name instead of a dump of its bytes.
void PrintTo(const ReadlineRow& row, std::ostream* out) { *out << row.name; }

class Readline : public testing::TestWithParam<ReadlineRow> {};

// The in-memory connection hands readline whole lines; any other connection, here one
// that merely overrides receive, is read a byte at a time. Both must give the same lines.
TEST_P(Readline, SplitsTheBytesIntoLines) {
  const ReadlineRow& row = GetParam();
  CustomConnection in_memory;
  ScriptedConnection byte_by_byte;
  // The cast gives both list entries the same pointer type, without which the list has no type to
  // deduce.
  for (CustomConnection* connection : {&in_memory, static_cast<CustomConnection*>(&byte_by_byte)}) {
    SCOPED_TRACE(connection == &in_memory ? "in memory" : "byte by byte");
    connection->addReceiveData(row.bytes);
    for (size_t i = 0; i < row.lines.size(); ++i) {
      EXPECT_EQ(readLine(*connection, row.size), row.lines[i]) << "call " << i + 1;
    }
    EXPECT_EQ(connection->size(), 0);
  }
}

// Must stand before the table, whose rows copy it while they are initialized.
const std::string k80(80, 'a');

// With size 4 three characters fill the buffer and the byte after them decides. In "PQR\r" it is
// the terminator and is used up, so no empty line follows; in "PQRS\r" it is the S, which is given
// back and starts the next line.
const ReadlineRow kReadlineRows[] = {
    {"CrAndLfBothEndALine", "PQ\rRS\n", 81, {{2, "PQ"}, {2, "RS"}, {-1, ""}}},
    {"CrLfGivesALineAndAnEmptyLine", "\r\n", 81, {{0, ""}, {0, ""}, {-1, ""}}},
    {"LineAfterCrLf", "AB\r\nCD\r\n", 81, {{2, "AB"}, {0, ""}, {2, "CD"}, {0, ""}, {-1, ""}}},
    {"LongLineIsCutAndItsLastByteGivenBack", "PQRSTU\r", 4, {{3, "PQR"}, {3, "STU"}, {-1, ""}}},
    {"LineOfSizeMinusOneFitsWhole", "PQR\r", 4, {{3, "PQR"}, {-1, ""}}},
    {"LineOfSizeIsCutBeforeItsTerminator", "PQRS\r", 4, {{3, "PQR"}, {1, "S"}, {-1, ""}}},
    {"SmallestBufferReadsOneByteAtATime", "AB\r", 2, {{1, "A"}, {1, "B"}, {-1, ""}}},
    {"EightyCharactersFitTheProtocolBuffer", k80 + "\r", 81, {{80, k80}, {-1, ""}}},
    {"EightyOneCharactersAreCut", k80 + "b\r", 81, {{80, k80}, {1, "b"}, {-1, ""}}},
    {"SilenceAfterBytesKeepsThePartialLine", "PQ", 81, {{2, "PQ"}, {-1, ""}}},
    {"NothingAtAllIsATimeout", "", 81, {{-1, ""}, {-1, ""}}},
};

INSTANTIATE_TEST_SUITE_P(Table, Readline, testing::ValuesIn(kReadlineRows),
                         [](const testing::TestParamInfo<ReadlineRow>& instance) {
                           // The name becomes part of the test's name, so it must be unique and
                           // made of letters and digits.
                           return std::string(instance.param.name);
                         });

TEST(Readline, InMemoryLinesMatchByteByByteOnRandomTraffic) {
  // The fixed seed gives the same traffic on each run, so a failing round can be repeated.
  std::mt19937 random(20261220);
  const char alphabet[] = {'A', 'b', '0', '\r', '\n', '\0', '\x80', '\xff'};
  for (int round = 0; round < 200; ++round) {
    // Every other round has long lines, which the in-memory side searches in long runs.
    const bool long_lines = round % 2 == 1;
    std::string bytes;
    const int length = static_cast<int>(random() % (long_lines ? 600 : 200));
    for (int i = 0; i < length; ++i) {
      char ch = alphabet[random() % sizeof alphabet];
      // Two of the eight characters end a line, about one byte in four. Keeping one in sixteen of
      // those leaves about one in 64, so lines often run to dozens of characters.
      if (long_lines && lumo::isEndOfLine(ch) && random() % 16 != 0) ch = 'A';
      bytes += ch;
    }
    CustomConnection in_memory;
    ScriptedConnection byte_by_byte;
    // The pieces can overlap by a byte: ten bytes are cut at 0, 3 and 6 into pieces of four. That
    // does no harm, as both connections get the same piece.
    for (int piece = 0; piece < 3; ++piece) {
      // Appending and reading in turns moves the data around the ring's wrap.
      const std::string part = bytes.substr(bytes.size() * piece / 3, bytes.size() / 3 + 1);
      in_memory.addReceiveData(part);
      byte_by_byte.addReceiveData(part);
      // Six calls may leave bytes unread; they stay queued in front of the next piece.
      for (int call = 0; call < 6; ++call) {
        // Sizes run from 61 to 100 for long lines and from 2 to 10 for short ones, so that both
        // cut lines and whole ones occur.
        const int size = long_lines ? 81 + static_cast<int>(random() % 40) - 20
                                    : 2 + static_cast<int>(random() % 9);
        ASSERT_EQ(readLine(in_memory, size), readLine(byte_by_byte, size))
            << "round " << round << " piece " << piece << " call " << call;
        // Equal lines are not enough: both sides must also have used up and given back the same
        // bytes, or the next call would start at different places.
        ASSERT_EQ(in_memory.size(), byte_by_byte.size());
      }
    }
  }
}

// Lines handed over in place read as the same lines copied in with a CR each: by
// readline, by receive, with bytes put back, with data added behind them (which copies what
// is left of them in) and with lines that hold line ends of their own.
TEST(Readline, LinesInPlaceMatchTheSameBytesCopiedIn) {
  std::mt19937 random(20270102);
  const char alphabet[] = {'A', 'b', '0', '\r', '\n', '\0', '\xff'};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines(random() % 5);
    for (std::string& line : lines) {
      const int length = static_cast<int>(random() % 120);
      for (int i = 0; i < length; ++i) {
        const bool end = random() % 24 == 0;
        line += end ? alphabet[3 + random() % 2] : alphabet[random() % sizeof alphabet];
      }
    }
    std::string joined;
    for (const std::string& line : lines) joined += line + '\r';
    CustomConnection in_place;
    CustomConnection copied;
    in_place.addReceiveData("QT\r0");
    copied.addReceiveData("QT\r0");
    in_place.addReceiveLines(lines);
    copied.addReceiveData(joined);
    for (int call = 0; call < 12; ++call) {
      SCOPED_TRACE("round " + std::to_string(round) + " call " + std::to_string(call));
      ASSERT_EQ(in_place.size(), copied.size());
      switch (random() % 5) {
        case 0: {
          const int count = 1 + static_cast<int>(random() % 90);
          std::string a(static_cast<size_t>(count), '#');
          std::string b(static_cast<size_t>(count), '#');
          ASSERT_EQ(in_place.receive(&a[0], count, 0), copied.receive(&b[0], count, 0));
          ASSERT_EQ(a, b);
          break;
        }
        case 1:
          in_place.ungetc('u');
          copied.ungetc('u');
          break;
        case 2:
          if (random() % 4 == 0) {
            in_place.addReceiveData("BM\r");
            copied.addReceiveData("BM\r");
            break;
          }
          [[fallthrough]];
        case 3: {
          // Read in place where it can be, the same line as readline gives.
          const int size = 2 + static_cast<int>(random() % 100);
          ASSERT_EQ(viewLine(in_place, size), wholeLine(copied, size));
          break;
        }
        default: {
          const int size = 2 + static_cast<int>(random() % 100);
          ASSERT_EQ(readLine(in_place, size), readLine(copied, size));
        }
      }
    }
  }
}

// readlineView on lines in place, at the bounds of its buffer: each call gives what readline
// gives on the same bytes copied in, and leaves the same bytes behind.
TEST(Readline, ViewOfLinesInPlaceMatchesReadlineAtTheBufferBounds) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;
    int size;
  };
  const Row rows[] = {
      {"SizeMinusOneFitsWhole", {"PQR", "S"}, 4},
      {"SizeIsCut", {"PQRS", "T"}, 4},
      {"LongerIsCut", {"PQRSTUV"}, 4},
      {"EightyFit", {k80, "00P"}, 81},
      {"EightyOneAreCut", {k80 + "b", "00P"}, 81},
      {"CrInsideEndsALine", {"AB\rCD", ""}, 81},
      {"LfInsideAtTheBound", {"ABC\nD"}, 4},
      {"EmptyLines", {"", "", "A"}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string joined;
    for (const std::string& line : row.lines) joined += line + '\r';
    CustomConnection in_place;
    CustomConnection copied;
    in_place.addReceiveLines(row.lines);
    copied.addReceiveData(joined);
    while (copied.size() > 0) {
      ASSERT_EQ(viewLine(in_place, row.size), wholeLine(copied, row.size));
      ASSERT_EQ(in_place.size(), copied.size());
    }
    EXPECT_EQ(viewLine(in_place, row.size), (Line{-1, ""}));
  }
}

// Cleared, the connection forgets the lines: they may go away (the address sanitizer sees
// any read of them afterwards).
TEST(Readline, ClearForgetsLinesInPlace) {
  CustomConnection connection;
  {
    const std::vector<std::string> lines = {"GD0044072501", "00P"};
    connection.addReceiveLines(lines);
    EXPECT_EQ(readLine(connection), (Line{12, "GD0044072501"}));
    connection.clear();
  }
  EXPECT_EQ(connection.size(), 0);
  EXPECT_EQ(readLine(connection), (Line{-1, ""}));
  const std::vector<std::string> none;
  connection.addReceiveLines(none);
  EXPECT_EQ(connection.size(), 0);
}

TEST(Readline, NulStoredInTheLineCountsInTheResult) {
  CustomConnection connection;
  connection.addReceiveData(std::string("A\0B\r", 4));
  char buffer[8];
  ASSERT_EQ(lumo::readline(connection, buffer, sizeof buffer, 0), 3);
  // Four bytes are compared so that the terminator after the B is checked as well. The buffer is
  // read directly because readLine would show only the A.
  EXPECT_EQ(std::string(buffer, 4), std::string("A\0B\0", 4));
}

TEST(Readline, AsksForOneByteAtATimeWithTheGivenTimeout) {
  ScriptedConnection connection;
  connection.addReceiveData("AB\r");
  EXPECT_EQ(readLine(connection, 81, 37), (Line{2, "AB"}));
  // Two characters and the CR take three receives: the timeout applies to each byte, not to the
  // line, and nothing is asked for after the terminator.
  EXPECT_EQ(connection.timeouts, (std::vector<int>{37, 37, 37}));
}

TEST(Readline, NegativeReceiveResultIsATimeout) {
  ScriptedConnection connection(-1);
  connection.addReceiveData("AB");
  // Bytes already read win over the failed receive; only the next call, which gets none, reports
  // -1.
  EXPECT_EQ(readLine(connection), (Line{2, "AB"}));
  EXPECT_EQ(readLine(connection), (Line{-1, ""}));
}

TEST(Readline, BufferTooSmallReadsNothing) {
  ScriptedConnection connection;
  connection.addReceiveData("AB\r");
  char one = '#';
  // A single byte has room for the terminator only, so the buffer becomes an empty string and the
  // connection is not asked.
  EXPECT_EQ(lumo::readline(connection, &one, 1, 0), -1);
  EXPECT_EQ(one, '\0');
  EXPECT_EQ(lumo::readline(connection, nullptr, 81, 0), -1);
  EXPECT_TRUE(connection.timeouts.empty());
  EXPECT_EQ(connection.size(), 3);
}

TEST(Skip, DiscardsUntilTheLineFallsQuiet) {
  ScriptedConnection connection;
  connection.addReceiveData("garbage\r\n");
  EXPECT_EQ(lumo::skip(connection, 100, 0), 0);
  EXPECT_EQ(connection.size(), 0);
  EXPECT_EQ(connection.timeouts.size(), 10u);  // nine bytes and the silent call
}

TEST(Skip, OnASilentLineReceivesOnceAndReturnsItsResult) {
  for (int silent : {0, -1}) {
    ScriptedConnection connection(silent);
    EXPECT_EQ(lumo::skip(connection, 100, 0), silent);
    EXPECT_EQ(connection.timeouts, std::vector<int>{100});
  }
}

TEST(Skip, PositivePerByteTimeoutWinsOverTheTotal) {
  struct Row {
    int total;
    int each;
    int used;
  };
  // A per-byte timeout above zero is used from the first receive on; with zero or less the total
  // is used, even when it is -1.
  for (const Row row : {Row{100, 0, 100}, Row{100, 7, 7}, Row{100, -3, 100}, Row{-1, 0, -1}}) {
    ScriptedConnection connection;
    connection.addReceiveData("x");
    lumo::skip(connection, row.total, row.each);
    // One receive gets the x and the second finds silence, hence two equal entries.
    EXPECT_EQ(connection.timeouts, (std::vector<int>{row.used, row.used}))
        << "total " << row.total << " each " << row.each;
  }
}

TEST(Peek, CopiesWhatComesNextAndLeavesItThere) {
  ScriptedConnection connection;
  connection.addReceiveData("QT\r00P");
  char head[3];
  EXPECT_EQ(lumo::peek(connection, head, 3, 7), 3);
  EXPECT_EQ(std::string(head, 3), "QT\r");
  EXPECT_EQ(connection.timeouts, (std::vector<int>{7, 7, 7}));
  // The line comes out whole, so the peeked bytes went back in their old order.
  EXPECT_EQ(readLine(connection), (Line{2, "QT"}));
  char more[8];
  EXPECT_EQ(lumo::peek(connection, more, 8, 7), 3) << "no more than there is";
  EXPECT_EQ(std::string(more, 3), "00P");
  EXPECT_EQ(connection.size(), 3);
}

// A line whose bytes arrive on their own; each receive that finds nothing gets the next
// chunk, as the rest of a response in flight would come.
class LiveConnection : public ScriptedConnection {
 public:
  bool isConnected() const override { return true; }

  // A chunk is added before the read, so the same call already returns its first byte. A receive
  // therefore finds silence only when the queue and chunks are both empty.
  int receive(char* buffer, int count, int timeout) override {
    if (size() == 0 && !chunks.empty()) {
      addReceiveData(chunks.front());
      chunks.pop_front();
    }
    return ScriptedConnection::receive(buffer, count, timeout);
  }

  std::deque<std::string> chunks;
};

TEST(DropUnrequested, OnALiveLineDropsWhatWaitsAndWhatFollowsWithoutAPause) {
  LiveConnection live;
  live.addReceiveData("x\nGD0044");
  // The first response is split after "GD0044". Dropping only what waits would leave its tail to
  // be read as the next answer, so reading has to go on until a receive finds nothing.
  live.chunks = {"072501\n00P\n", "rest"};
  lumo::dropUnrequested(live);
  EXPECT_EQ(live.size(), 0);
  EXPECT_TRUE(live.chunks.empty());

  LiveConnection quiet;
  lumo::dropUnrequested(quiet);
  EXPECT_TRUE(quiet.timeouts.empty()) << "nothing waiting: no wait for the line to be quiet";
}

TEST(DropUnrequested, InMemoryEverythingStays) {
  CustomConnection connection;
  connection.addReceiveData("QT\r00P\r\r");
  EXPECT_FALSE(lumo::isLive(connection));
  lumo::dropUnrequested(connection);
  EXPECT_EQ(connection.size(), 8) << "a response queued ahead of its request";
}

TEST(BoundedConnection, WaitsNoLongerThanWhatIsLeft) {
  ScriptedConnection line;
  line.addReceiveData("ab");
  lumo::BoundedConnection bounded(line, 60000);
  char ch;
  EXPECT_EQ(bounded.receive(&ch, 1, 37), 1);
  // A negative timeout sets no limit of its own, so the bound has to supply one.
  EXPECT_EQ(bounded.receive(&ch, 1, -1), 1);
  ASSERT_EQ(line.timeouts.size(), 2u);
  EXPECT_EQ(line.timeouts[0], 37);
  // The lower bound allows the test ten seconds of delay on a slow machine.
  EXPECT_GT(line.timeouts[1], 50000) << "no limit becomes the time left";
  EXPECT_LE(line.timeouts[1], 60000);
  EXPECT_FALSE(bounded.expired());
}

// A line that never falls quiet would keep skip going for ever; read through a bounded
// connection it ends once the time is up.
TEST(BoundedConnection, EndsReadingOnALineThatNeverFallsQuiet) {
  class Endless : public ScriptedConnection {
   public:
    int receive(char* buffer, int count, int timeout) override {
      // The pause lets real time pass, so the 30 ms run out after a few dozen receives at most.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      addReceiveData("x");
      return ScriptedConnection::receive(buffer, count, timeout);
    }
  } line;
  lumo::BoundedConnection bounded(line, 30);
  // The 0 comes from the bounded connection once its time is up; skip takes it for silence and
  // stops.
  EXPECT_EQ(lumo::skip(bounded, 100, 0), 0);
  EXPECT_TRUE(bounded.expired());
  const size_t asked = line.timeouts.size();
  char ch;
  EXPECT_EQ(bounded.receive(&ch, 1, 100), 0);
  EXPECT_EQ(line.timeouts.size(), asked) << "after its time it does not ask the line";
}

TEST(BoundedConnection, PassesEverythingElseOn) {
  // A live line answers true to isConnected where a new in-memory one answers false, so the check
  // below shows that the answer comes from the line.
  LiveConnection line;
  lumo::BoundedConnection bounded(line, 1000);
  EXPECT_TRUE(bounded.isConnected());
  EXPECT_STREQ(bounded.what(), "Not implemented.");
  EXPECT_TRUE(bounded.connect("dummy", 19200));
  EXPECT_TRUE(bounded.setBaudrate(38400));
  EXPECT_EQ(line.baudrate(), 38400);
  EXPECT_EQ(bounded.baudrate(), 38400);
  EXPECT_EQ(bounded.send("QT\r", 3), 3);
  line.addReceiveData("ab");
  EXPECT_EQ(bounded.size(), 2);
  bounded.ungetc('z');
  // The size is read from the line itself, which shows that the byte given back went there: two
  // bytes and the 'z' make three.
  EXPECT_EQ(line.size(), 3);
  bounded.flush();
  bounded.clear();
  EXPECT_EQ(line.size(), 0);
  bounded.disconnect();
}

TEST(IsEndOfLine, OnlyCrAndLf) {
  // Covers the bytes from 128 up too, which are negative where char is signed.
  for (int byte = 0; byte < 256; ++byte) {
    const char ch = static_cast<char>(byte);
    EXPECT_EQ(lumo::isEndOfLine(ch), byte == 0x0d || byte == 0x0a) << byte;
  }
}

}  // namespace
