#pragma once

#include <cstdint>
#include <vector>

namespace lumo {

// Growable first-in first-out byte ring. The capacity is a power of two and only doubles;
// one slot always stays free, so first_ == last_ means empty.
class RingBuffer {
 public:
  // size() and the counts of put and get are ints: a ring never needs more slots.
  static constexpr uint32_t kMaxCapacity = uint32_t{1} << 31;

  // A ring that grows up to max_capacity slots (rounded down to a power of two, at most
  // kMaxCapacity), so it holds at most max_capacity - 1 bytes.
  explicit RingBuffer(uint32_t max_capacity = kMaxCapacity);

  int size() const;
  int capacity() const;
  // Appends, growing first if needed; a count of 0 or less adds nothing. Input never ends
  // the program: the bytes that do not fit into the ring at its largest, or when memory
  // to grow runs out, are dropped (the bytes before them are kept) and counted in dropped().
  void put(const char* data, int count);
  // Bytes that put and ungetc dropped since the ring was made.
  long long dropped() const;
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
  // Puts one byte back in front; dropped like put's bytes when the ring is full at its
  // largest.
  void ungetc(char ch);
  // Empties the ring; capacity and storage stay.
  void clear();

 private:
  // Grows so that needed more bytes fit, as far as the largest capacity and memory allow;
  // returns the free room then.
  uint32_t grow(uint32_t needed);
  uint32_t freeRoom() const;
  int getMany(char* out, int count);

  std::vector<char> buffer_;
  uint32_t capacity_;
  uint32_t first_;
  uint32_t last_;
  uint32_t max_capacity_;
  long long dropped_ = 0;
};

}  // namespace lumo
