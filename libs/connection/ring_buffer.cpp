#include "connection/ring_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "connection/connection.h"

namespace lumo {

namespace {

// size() and the counts of put and get are ints, so the ring never needs more slots than
// this; a request beyond it is a runaway producer, treated like running out of memory.
constexpr uint64_t kMaxCapacity = uint64_t{1} << 31;

}  // namespace

RingBuffer::RingBuffer() : buffer_(1, 0), capacity_(1), first_(0), last_(0) {}

int RingBuffer::size() const {
  if (last_ >= first_) return static_cast<int>(last_ - first_);
  return static_cast<int>(capacity_ - (first_ - last_));
}

int RingBuffer::capacity() const { return static_cast<int>(capacity_); }

void RingBuffer::grow(uint32_t needed) {
  const uint32_t free_room = capacity_ - static_cast<uint32_t>(size()) - 1;
  if (needed <= free_room) return;

  // Doubling repeatedly until the added slots cover the shortage keeps the capacity a
  // power of two and makes appending amortised constant time.
  int64_t shortage = int64_t{needed} - free_room;
  uint64_t grown = capacity_ == 0 ? 1 : capacity_;
  while (shortage > 0) {
    shortage -= static_cast<int64_t>(grown);
    grown *= 2;
  }
  if (grown > kMaxCapacity) {
    std::fprintf(stderr, "RingBuffer: cannot hold more than %llu bytes\n",
                 static_cast<unsigned long long>(kMaxCapacity - 1));
    std::abort();
  }

  const uint32_t old_capacity = capacity_;
  buffer_.resize(static_cast<size_t>(grown), 0);
  if (first_ > last_) {
    // Move the wrapped head behind the old end so the stored bytes become contiguous.
    std::memcpy(buffer_.data() + old_capacity, buffer_.data(), last_);
    last_ += old_capacity;
  }
  capacity_ = static_cast<uint32_t>(grown);
}

void RingBuffer::put(const char* data, int count) {
  if (data == nullptr || count <= 0) return;
  const uint32_t n = static_cast<uint32_t>(count);
  grow(n);

  if (first_ > last_) {
    std::memcpy(buffer_.data() + last_, data, n);
    last_ += n;
    return;
  }
  const uint32_t to_end = std::min(n, capacity_ - last_);
  std::memcpy(buffer_.data() + last_, data, to_end);
  last_ = (last_ + to_end) & (capacity_ - 1);
  const uint32_t rest = n - to_end;
  if (rest > 0) {
    std::memcpy(buffer_.data(), data + to_end, rest);
    last_ = rest;
  }
}

int RingBuffer::getMany(char* out, int count) {
  if (out == nullptr || count <= 0) return 0;
  const uint32_t n = std::min(static_cast<uint32_t>(count), static_cast<uint32_t>(size()));
  if (n == 0) return 0;

  if (first_ <= last_) {
    std::memcpy(out, buffer_.data() + first_, n);
    first_ += n;
    return static_cast<int>(n);
  }
  const uint32_t to_end = std::min(n, capacity_ - first_);
  std::memcpy(out, buffer_.data() + first_, to_end);
  first_ = (first_ + to_end) & (capacity_ - 1);
  const uint32_t rest = n - to_end;
  if (rest > 0) {
    std::memcpy(out + to_end, buffer_.data(), rest);
    first_ = rest;
  }
  return static_cast<int>(n);
}

int RingBuffer::takeLine(char* out, int limit, bool* ended) {
  // The read position lives in locals: the byte stores through out could otherwise alias
  // it and force a reload after every byte.
  const char* data = buffer_.data();
  const uint32_t mask = capacity_ - 1;
  const uint32_t last = last_;
  uint32_t first = first_;
  int stored = 0;
  *ended = false;
  while (first != last && stored < limit) {
    const char ch = data[first];
    first = (first + 1) & mask;
    if (isEndOfLine(ch)) {
      *ended = true;
      break;
    }
    out[stored++] = ch;
  }
  first_ = first;
  return stored;
}

void RingBuffer::ungetc(char ch) {
  grow(1);
  first_ = first_ == 0 ? capacity_ - 1 : first_ - 1;
  buffer_[first_] = ch;
}

void RingBuffer::clear() {
  first_ = 0;
  last_ = 0;
}

}  // namespace lumo
