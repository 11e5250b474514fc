#pragma once

#include <cstdint>
#include <vector>

namespace lumo {

// Growable first-in first-out byte ring. The capacity is a power of two and only doubles;
// one slot always stays free, so first_ == last_ means empty.
class RingBuffer {
 public:
  RingBuffer();

  int size() const;
  int capacity() const;
  // Never fails; a count of 0 or less adds nothing. Holding more than 2^31 - 1 bytes ends
  // the program, as running out of memory would.
  void put(const char* data, int count);
  int get(char* out, int count) {
    // readline takes one byte per receive: that case stays inline and branch-light.
    if (count == 1 && out != nullptr && first_ != last_) {
      *out = buffer_[first_];
      first_ = (first_ + 1) & (capacity_ - 1);
      return 1;
    }
    return getMany(out, count);
  }
  // Moves bytes into out until a CR or LF, which is taken but not stored, until limit
  // bytes are stored, or until the ring runs dry. Returns the number stored; *ended tells
  // whether a line end was taken.
  int takeLine(char* out, int limit, bool* ended);
  void ungetc(char ch);
  // Empties the ring; capacity and storage stay.
  void clear();

 private:
  void grow(uint32_t needed);
  int getMany(char* out, int count);

  std::vector<char> buffer_;
  uint32_t capacity_;
  uint32_t first_;
  uint32_t last_;
};

}  // namespace lumo
