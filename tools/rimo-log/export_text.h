#pragma once

// The text of one scan, written with plain stores: an export writes hundreds of millions
// of numbers, and growing a string a character at a time costs more than the decoding.

#include <cassert>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

namespace rimo_log {

// The most characters a number takes: a long, or the shortest text of a double.
constexpr std::size_t kNumberWidth = 26;

// A short text in a room of fixed size, copied whole by Text::put: a copy of constant size
// the compiler inlines.
struct Slot {
  static constexpr std::size_t kRoom = 48;
  char text[kRoom] = {};
  std::size_t length = 0;
};

// Numbers below this are written from a table of their digits.
constexpr unsigned long kSmallNumbers = 10000;

// Every number below kSmallNumbers in four digits, zeros before it: "0000" to "9999".
struct FourDigits {
  char text[4 * kSmallNumbers + 4] = {};  // 4 more: a copy of four from any start stays inside
};

constexpr FourDigits fourDigits() {
  FourDigits table;
  for (unsigned long value = 0; value < kSmallNumbers; ++value) {
    unsigned long rest = value;
    for (unsigned long digit = 4; digit-- > 0; rest /= 10) {
      table.text[4 * value + digit] = static_cast<char>('0' + rest % 10);
    }
  }
  return table;
}

inline constexpr FourDigits kFourDigits = fourDigits();

class Text {
 public:
  void clear() { size_ = 0; }
  // Room for `more` characters after what is there; every put below needs its room first,
  // a Slot its whole room.
  void reserve(std::size_t more) {
    if (size_ + more > room_) grow(2 * (size_ + more));
  }
  // Room for `more` characters, and where they go: for a caller that stores them itself
  // through a pointer of its own, which the compiler keeps in a register, and then says
  // where it stopped (commit).
  char* room(std::size_t more) {
    reserve(more);
    return end();
  }
  void commit(const char* at) {
    assert(at >= end() && at <= limit());
    size_ = static_cast<std::size_t>(at - bytes_.get());
  }
  // Each put writes into room made by reserve, unchecked in release builds as it is the
  // export's innermost loop; a put beyond it is a fault of the caller, caught here in debug
  // builds (the sanitizer runs).
  void put(const char* text, std::size_t length) {
    assert(size_ + length <= room_);
    std::memcpy(bytes_.get() + size_, text, length);
    size_ += length;
  }
  void put(const std::string& text) { put(text.data(), text.size()); }
  // Written here rather than by std::to_chars, which measures the number in a loop before
  // writing it and is not inlined: the export's numbers are mostly of four or five digits,
  // and their text was a third of an export's time.
  void put(long value) {
    assert(size_ + kNumberWidth <= room_);
    size_ = static_cast<std::size_t>(writeNumber(end(), value) - bytes_.get());
  }
  // The text of value at `at`, which has room for kNumberWidth characters; the end of it.
  // What lies past the end within that room may be overwritten. The export's numbers are
  // mostly below 10 000 in magnitude (distances, x and y in millimetres): four digits are
  // copied whole from a table and the end moved by their count, with no branch on it.
  [[gnu::always_inline]] static char* writeNumber(char* at, long value) {
    *at = '-';
    at += value < 0 ? 1 : 0;
    const unsigned long magnitude =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    if (magnitude < kSmallNumbers) return writeSmall(at, magnitude);
    if (magnitude < kSmallNumbers * kSmallNumbers) {
      at = writeSmall(at, magnitude / kSmallNumbers);
      std::memcpy(at, kFourDigits.text + 4 * (magnitude % kSmallNumbers), 4);
      return at + 4;
    }
    return writeLarge(at, magnitude);
  }

  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  static constexpr char kDigitPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";

  // magnitude below kSmallNumbers: its four digits from the first that is not a leading zero,
  // copied whole (what follows its end is overwritten later or lies past the text).
  [[gnu::always_inline]] static char* writeSmall(char* at, unsigned long magnitude) {
    const int length =
        1 + (magnitude >= 10 ? 1 : 0) + (magnitude >= 100 ? 1 : 0) + (magnitude >= 1000 ? 1 : 0);
    std::memcpy(at, kFourDigits.text + 4 * magnitude + 4 - length, 4);
    return at + length;
  }

  // Any magnitude, two digits at a time from the last.
  [[gnu::noinline]] static char* writeLarge(char* at, unsigned long magnitude) {
    const int digits = digitCount(magnitude);
    char* last = at + digits;
    while (magnitude >= 100) {
      last -= 2;
      std::memcpy(last, kDigitPairs + 2 * (magnitude % 100), 2);
      magnitude /= 100;
    }
    if (magnitude >= 10) {
      std::memcpy(last - 2, kDigitPairs + 2 * magnitude, 2);
    } else {
      last[-1] = static_cast<char>('0' + magnitude);
    }
    return at + digits;
  }

  static int digitCount(unsigned long value) {
    int digits = 1;
    for (; value >= 10000; value /= 10000) digits += 4;
    if (value >= 1000) return digits + 3;
    if (value >= 100) return digits + 2;
    return value >= 10 ? digits + 1 : digits;
  }

  char* end() { return bytes_.get() + size_; }
  char* limit() { return bytes_.get() + room_; }
  // New storage with the text so far: not filled first, as a vector's resize would.
  void grow(std::size_t room) {
    std::unique_ptr<char[]> bytes(new char[room]);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    room_ = room;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t room_ = 0;
  std::size_t size_ = 0;
};

}  // namespace rimo_log
