/*
 * Pins down the ring behind the in-memory connection: bytes go in at the back with put, come out
 * at the front with get or takeLine, and return to the front with ungetc. The capacity is a power
 * of two with one slot kept free, so a ring of 8 holds at most 7 bytes. The tests drive it through
 * growth, wrapping and its largest capacity, checking order, size and capacity after the steps
 * that could upset them. A run of random traffic against a deque covers mixtures the fixed cases
 * leave out.
 */
#include <lumo/connection/ring_buffer.h>

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

namespace {

using lumo::RingBuffer;

void put(RingBuffer& ring, const std::string& text) {
  ring.put(text.data(), static_cast<int>(text.size()));
}

// Asking for more than the ring holds is fine: the string is cut to the number of bytes get
// returned.
std::string get(RingBuffer& ring, int count) {
  std::string out(static_cast<size_t>(count), '\0');
  out.resize(static_cast<size_t>(ring.get(&out[0], count)));
  return out;
}

TEST(RingBuffer, NewRingIsEmptyWithOneSlot) {
  RingBuffer ring;
  EXPECT_EQ(ring.size(), 0);
  // The single slot is the one kept free, so a new ring holds nothing until it grows.
  EXPECT_EQ(ring.capacity(), 1);
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(ring.get(out, 4), 0);
  EXPECT_EQ(out[0], 'x');
}

struct GrowthRow {
  const char* name;
  int initial_bytes;  // appended to a new ring first
  int read_bytes;     // then read
  int added_bytes;    // then appended
  int capacity;       // the capacity afterwards
};

// GoogleTest finds this by argument-dependent lookup and shows a row by its name, so it must stay
// in the namespace of GrowthRow.
void PrintTo(const GrowthRow& row, std::ostream* out) { *out << row.name; }

class RingGrowth : public testing::TestWithParam<GrowthRow> {};

// What was read early and what is read at the end must together give all that was written, so a
// growth that loses or reorders bytes shows up.
TEST_P(RingGrowth, DoublesJustEnoughToKeepOneSlotFree) {
  const GrowthRow& row = GetParam();
  RingBuffer ring;
  std::string written;
  for (int i = 0; i < row.initial_bytes + row.added_bytes; ++i) {
    written += static_cast<char>('A' + i % 26);
  }
  put(ring, written.substr(0, static_cast<size_t>(row.initial_bytes)));
  const std::string read = get(ring, row.read_bytes);
  put(ring, written.substr(static_cast<size_t>(row.initial_bytes)));

  EXPECT_EQ(ring.capacity(), row.capacity);
  EXPECT_EQ(ring.size(), row.initial_bytes + row.added_bytes - row.read_bytes);
  // 1 << 20 is more than any row writes, so this get empties the ring.
  EXPECT_EQ(read + get(ring, 1 << 20), written);
}

// The capacity is the smallest power of two above the most bytes held at once.
// ShortageOfNineGivesThirtyTwo: 7 put and 5 read leave 2; 14 more make 16, which with the free
// slot need 17, so 32. WrapWithinFreeRoomKeepsCapacity: 2 left and 5 added make 7, which still fit
// into 8.
const GrowthRow kGrowthRows[] = {
    {"OneByteGivesTwo", 0, 0, 1, 2},
    {"FiveBytesGiveEight", 0, 0, 5, 8},
    {"SevenBytesFillEight", 0, 0, 7, 8},
    {"EightBytesGiveSixteen", 0, 0, 8, 16},
    {"ThousandBytesGive1024", 0, 0, 1000, 1024},
    {"1023BytesFill1024", 0, 0, 1023, 1024},
    {"1024BytesGive2048", 0, 0, 1024, 2048},
    {"WrapWithinFreeRoomKeepsCapacity", 5, 3, 5, 8},
    {"ShortageOfNineGivesThirtyTwo", 7, 5, 14, 32},
    {"SecondAppendFitsExactly", 4, 0, 3, 8},
    {"SecondAppendOverflowsByOne", 4, 0, 4, 16},
    {"ReadingFreesRoomBeforeGrowth", 7, 7, 7, 8},
};

INSTANTIATE_TEST_SUITE_P(Table, RingGrowth, testing::ValuesIn(kGrowthRows),
                         [](const testing::TestParamInfo<GrowthRow>& instance) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique, so row names have to keep to that.
                           return std::string(instance.param.name);
                         });

TEST(RingBuffer, AppendWrapsAroundTheEndOfTheArray) {
  RingBuffer ring;
  put(ring, "ABCDE");
  EXPECT_EQ(get(ring, 3), "ABC");
  // Three reads freed slots 0 to 2; the five new bytes take slots 5, 6 and 7, then 0 and 1.
  put(ring, "FGHIJ");
  EXPECT_EQ(ring.capacity(), 8);
  EXPECT_EQ(ring.size(), 7);
  EXPECT_EQ(get(ring, 100), "DEFGHIJ");
  EXPECT_EQ(ring.size(), 0);
}

TEST(RingBuffer, GrowingAWrappedRingKeepsTheOrder) {
  RingBuffer ring;
  put(ring, "ABCDEFG");
  EXPECT_EQ(get(ring, 5), "ABCDE");
  put(ring, "HIJKL");  // wraps: the ring of 8 is now full
  ASSERT_EQ(ring.capacity(), 8);
  // 7 bytes held and 9 added make 16, one too many for 16 slots. Growth has to join the two parts
  // of the wrapped data in reading order.
  put(ring, "MNOPQRSTU");
  EXPECT_EQ(ring.capacity(), 32);
  EXPECT_EQ(get(ring, 100), "FGHIJKLMNOPQRSTU");
}

TEST(RingBuffer, ReadInPiecesAcrossTheWrap) {
  RingBuffer ring;
  put(ring, "ABCDEF");
  EXPECT_EQ(get(ring, 5), "ABCDE");
  put(ring, "GHIJK");  // F at 5, G H at 6 7, I J K at 0 1 2
  EXPECT_EQ(get(ring, 2), "FG");
  EXPECT_EQ(get(ring, 2), "HI");
  EXPECT_EQ(get(ring, 2), "JK");
  EXPECT_EQ(get(ring, 2), "");
}

// The flag tells a line that met its end from one cut by the limit or by the end of the data; the
// text alone can't show that.
struct TakenLine {
  std::string text;
  bool ended;
  bool operator==(const TakenLine& other) const {
    return text == other.text && ended == other.ended;
  }
};

std::ostream& operator<<(std::ostream& out, const TakenLine& line) {
  return out << '"' << line.text << '"' << (line.ended ? " ended" : " open");
}

TakenLine takeLine(RingBuffer& ring, int limit) {
  std::string out(static_cast<size_t>(limit), '#');
  // Starts as true so that the cases expecting false prove that takeLine wrote it.
  bool ended = true;
  out.resize(static_cast<size_t>(ring.takeLine(&out[0], limit, &ended)));
  return {out, ended};
}

TEST(RingBuffer, TakeLineStopsAtALineEndTheLimitOrTheLastByte) {
  RingBuffer ring;
  put(ring, "AB\rCDEF\nG");
  // The line end is taken from the ring but not handed out: the next call starts at C.
  EXPECT_EQ(takeLine(ring, 10), (TakenLine{"AB", true}));
  EXPECT_EQ(takeLine(ring, 3), (TakenLine{"CDE", false}));
  // F and its line end were left behind by the limit of 3 in the call before.
  EXPECT_EQ(takeLine(ring, 3), (TakenLine{"F", true}));
  EXPECT_EQ(takeLine(ring, 3), (TakenLine{"G", false}));
  EXPECT_EQ(takeLine(ring, 3), (TakenLine{"", false}));
  EXPECT_EQ(ring.size(), 0);
}

TEST(RingBuffer, TakeLineAcrossTheWrap) {
  RingBuffer ring;
  put(ring, "1234567");  // capacity 8
  EXPECT_EQ(get(ring, 6), "123456");
  put(ring, "89\rXY");  // wraps: "7" and "8" at the end, the rest from slot 0
  ASSERT_EQ(ring.capacity(), 8);
  EXPECT_EQ(takeLine(ring, 10), (TakenLine{"789", true}));
  EXPECT_EQ(takeLine(ring, 10), (TakenLine{"XY", false}));
}

TEST(RingBuffer, UngetcOnANewRingGrowsToTwo) {
  RingBuffer ring;
  ring.ungetc('Z');
  EXPECT_EQ(ring.capacity(), 2);
  EXPECT_EQ(get(ring, 5), "Z");
}

TEST(RingBuffer, UngetcPutsTheByteInFront) {
  RingBuffer ring;
  put(ring, "ABC");
  EXPECT_EQ(get(ring, 1), "A");
  ring.ungetc('A');
  EXPECT_EQ(get(ring, 10), "ABC");
}

TEST(RingBuffer, UngetcAtSlotZeroWrapsToTheEnd) {
  RingBuffer ring;
  put(ring, "ABC");  // capacity 4, first at slot 0
  ring.ungetc('0');
  EXPECT_EQ(ring.capacity(), 8);  // full ring of 4 must grow first
  ring.ungetc('9');
  EXPECT_EQ(get(ring, 10), "90ABC");
}

TEST(RingBuffer, UngetcOnAFullRingGrows) {
  RingBuffer ring;
  put(ring, "ABCDEFG");
  EXPECT_EQ(get(ring, 3), "ABC");
  put(ring, "HIJ");  // full and wrapped
  ASSERT_EQ(ring.capacity(), 8);
  // 7 bytes fill the 8 slots, so the byte put back needs a larger ring, and the wrapped data must
  // follow it in order.
  ring.ungetc('C');
  EXPECT_EQ(ring.capacity(), 16);
  EXPECT_EQ(get(ring, 100), "CDEFGHIJ");
}

TEST(RingBuffer, ClearDropsBytesButKeepsCapacity) {
  RingBuffer ring;
  put(ring, "ABCDEFGHIJ");
  ring.clear();
  EXPECT_EQ(ring.size(), 0);
  EXPECT_EQ(ring.capacity(), 16);
  EXPECT_EQ(get(ring, 10), "");
  put(ring, "XY");
  EXPECT_EQ(get(ring, 10), "XY");
}

TEST(RingBuffer, BadCountsChangeNothing) {
  RingBuffer ring;
  put(ring, "AB");
  // A count of zero or less and a null source are ignored, and none of them makes the ring grow:
  // the capacity stays at the 4 that two bytes needed.
  ring.put("CD", 0);
  ring.put("CD", -3);
  ring.put(nullptr, 5);
  char out[4];
  EXPECT_EQ(ring.get(out, 0), 0);
  EXPECT_EQ(ring.get(out, -1), 0);
  EXPECT_EQ(ring.get(nullptr, 2), 0);
  EXPECT_EQ(ring.size(), 2);
  EXPECT_EQ(ring.capacity(), 4);
  EXPECT_EQ(get(ring, 10), "AB");
}

TEST(RingBuffer, BinaryBytesPassUnchanged) {
  RingBuffer ring;
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  put(ring, all);
  EXPECT_EQ(get(ring, 1000), all);
}

// Random puts, gets and ungetcs against a plain deque: every byte comes back in order.
TEST(RingBuffer, MatchesAQueueUnderRandomTraffic) {
  // The fixed seed gives the same traffic on every run, so a failure can be repeated.
  std::mt19937 random(12345);
  RingBuffer ring;
  std::deque<char> model;
  char next = 0;
  for (int step = 0; step < 20000; ++step) {
    const int action = static_cast<int>(random() % 10);
    // Half of the steps put 0 to 39 bytes and four in ten ask for 0 to 49, about 9.8 bytes a step
    // either way, so the ring keeps filling and draining instead of only growing.
    if (action < 5) {
      std::string text(random() % 40, '\0');
      for (char& ch : text) ch = next++;
      put(ring, text);
      model.insert(model.end(), text.begin(), text.end());
    } else if (action < 9) {
      const std::string out = get(ring, static_cast<int>(random() % 50));
      // Must come before the comparison: a longer result would move the iterator past the end of
      // the model.
      ASSERT_LE(out.size(), model.size());
      ASSERT_EQ(out, std::string(model.begin(), model.begin() + out.size()));
      model.erase(model.begin(), model.begin() + out.size());
    } else {
      const char ch = static_cast<char>(random());
      ring.ungetc(ch);
      model.push_front(ch);
    }
    ASSERT_EQ(ring.size(), static_cast<int>(model.size()));
    const int capacity = ring.capacity();
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8.
    ASSERT_EQ(capacity & (capacity - 1), 0) << capacity;
    // Strictly less, because one slot stays free.
    ASSERT_LT(ring.size(), capacity);
  }
}

// A ring never ends the program on input: what does not fit into it at its largest is
// dropped. Shown on a ring whose largest capacity is small; the default one, 2^31 slots,
// behaves the same past 2^31 - 1 bytes.
TEST(RingBuffer, DropsWhatDoesNotFitAtItsLargest) {
  RingBuffer ring(16);
  put(ring, "0123456789");
  // 10 of the 15 usable slots are taken, so a to e fit and the other five bytes are dropped.
  put(ring, "abcdefghij");
  EXPECT_EQ(ring.capacity(), 16);
  EXPECT_EQ(ring.size(), 15);
  EXPECT_EQ(ring.dropped(), 5);
  EXPECT_EQ(get(ring, 3), "012");
  // 12 bytes are held, which leaves room for X, Y and Z; W raises the count of dropped bytes to 6.
  put(ring, "XYZW");  // wraps; one byte too many
  EXPECT_EQ(ring.dropped(), 6);
  ring.ungetc('!');  // full: dropped too
  EXPECT_EQ(ring.dropped(), 7);
  EXPECT_EQ(get(ring, 100), "3456789abcdeXYZ") << "the bytes before the dropped ones stay";
  // Once there is room, bytes are accepted again; the count of dropped ones is a running total and
  // stays at 7.
  ring.ungetc('!');
  EXPECT_EQ(get(ring, 100), "!");
  EXPECT_EQ(ring.dropped(), 7);
}

TEST(RingBuffer, ALargestCapacityIsAPowerOfTwo) {
  // A largest capacity that is no power of two is rounded down, 100 to 64, and 0 counts as 1. With
  // 64 slots, 63 of the 300 bytes stay and 237 are dropped; with one slot all 300 are.
  for (const auto& [largest, capacity] :
       {std::pair<uint32_t, int>{0, 1}, {1, 1}, {2, 2}, {100, 64}, {128, 128}}) {
    RingBuffer ring(largest);
    put(ring, std::string(300, 'x'));
    EXPECT_EQ(ring.capacity(), capacity) << largest;
    EXPECT_EQ(ring.size(), capacity - 1) << largest;
    EXPECT_EQ(ring.dropped(), 300 - (capacity - 1)) << largest;
  }
  // With one slot free, such a ring holds at most 2^31 - 1 bytes, the largest value of a 32-bit
  // int.
  EXPECT_EQ(RingBuffer::kMaxCapacity, uint32_t{1} << 31) << "size() must fit an int";
}

}  // namespace
