#pragma once

// The text of one scan, written with plain stores: an export writes hundreds of millions
// of numbers, and growing a string a character at a time costs more than the decoding.

#include <cassert>
#include <charconv>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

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

class Text {
 public:
  void clear() { size_ = 0; }
  // Room for `more` characters after what is there; every put below needs its room first,
  // a Slot its whole room.
  void reserve(std::size_t more) {
    if (size_ + more > bytes_.size()) bytes_.resize(2 * (size_ + more));
  }
  // Each put writes into room made by reserve, unchecked in release builds as it is the
  // export's innermost loop; a put beyond it is a fault of the caller, caught here in debug
  // builds (the sanitizer runs).
  void put(char c) {
    assert(size_ + 1 <= bytes_.size());
    bytes_[size_++] = c;
  }
  void put(const char* text, std::size_t length) {
    assert(size_ + length <= bytes_.size());
    std::memcpy(bytes_.data() + size_, text, length);
    size_ += length;
  }
  void put(const std::string& text) { put(text.data(), text.size()); }
  void put(const Slot& slot) {
    assert(size_ + Slot::kRoom <= bytes_.size());
    std::memcpy(bytes_.data() + size_, slot.text, Slot::kRoom);
    size_ += slot.length;
  }
  void put(long value) { advance(std::to_chars(end(), limit(), value)); }
  // The shortest text that reads back as the same double.
  void put(double value) { advance(std::to_chars(end(), limit(), value)); }

  const char* data() const { return bytes_.data(); }
  std::size_t size() const { return size_; }

 private:
  char* end() { return bytes_.data() + size_; }
  char* limit() { return bytes_.data() + bytes_.size(); }
  void advance(std::to_chars_result written) {
    assert(written.ec == std::errc());
    size_ = static_cast<std::size_t>(written.ptr - bytes_.data());
  }

  std::vector<char> bytes_;
  std::size_t size_ = 0;
};

}  // namespace rimo_log
