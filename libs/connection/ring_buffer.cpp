#include <lumo/connection/ring_buffer.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "line_end_p.h"

namespace lumo {

namespace {

uint32_t powerOfTwoAtMost(uint32_t limit) {
  uint32_t power = 1;
  while (power <= limit / 2) power *= 2;
  return power;
}

}  // namespace

RingBuffer::RingBuffer(uint32_t max_capacity)
    : buffer_(1, 0),
      capacity_(1),
      first_(0),
      last_(0),
      max_capacity_(powerOfTwoAtMost(std::min(max_capacity, kMaxCapacity))) {}

int RingBuffer::size() const {
  if (last_ >= first_) return static_cast<int>(last_ - first_);
  return static_cast<int>(capacity_ - (first_ - last_));
}

int RingBuffer::capacity() const { return static_cast<int>(capacity_); }

long long RingBuffer::dropped() const { return dropped_; }

uint32_t RingBuffer::freeRoom() const { return capacity_ - static_cast<uint32_t>(size()) - 1; }

uint32_t RingBuffer::grow(uint32_t needed) {
  const uint32_t free_room = freeRoom();
  if (needed <= free_room) return free_room;

  // Doubling repeatedly until the added slots cover the shortage keeps the capacity a
  // power of two and makes appending amortised constant time.
  int64_t shortage = int64_t{needed} - free_room;
  uint64_t grown = capacity_ == 0 ? 1 : capacity_;
  while (shortage > 0 && grown < max_capacity_) {
    shortage -= static_cast<int64_t>(grown);
    grown *= 2;
  }
  if (grown > max_capacity_) grown = max_capacity_;
  if (grown <= capacity_) return free_room;

  const uint32_t old_capacity = capacity_;
  try {
    buffer_.resize(static_cast<size_t>(grown), 0);
  } catch (const std::bad_alloc&) {
    return free_room;  // what does not fit is dropped, as beyond the largest capacity
  }
  if (first_ > last_) {
    // Move the wrapped head behind the old end so the stored bytes become contiguous.
    std::memcpy(buffer_.data() + old_capacity, buffer_.data(), last_);
    last_ += old_capacity;
  }
  capacity_ = static_cast<uint32_t>(grown);
  return freeRoom();
}

void RingBuffer::put(const char* data, int count) {
  if (data == nullptr || count <= 0) return;
  const uint32_t n = std::min(static_cast<uint32_t>(count), grow(static_cast<uint32_t>(count)));
  dropped_ += count - static_cast<long long>(n);
  if (n == 0) return;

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
  *ended = false;
  int stored = 0;
  // The stored bytes lie in at most two contiguous runs, from first_ to the end of the
  // storage and then from its start; each is searched with memchr and its line copied in
  // one piece.
  while (first_ != last_ && stored < limit) {
    const uint32_t run_end = first_ < last_ ? last_ : capacity_;
    const char* run = buffer_.data() + first_;
    const std::size_t count =
        std::min<std::size_t>(run_end - first_, static_cast<std::size_t>(limit - stored));
    const char* end = findEndOfLine(run, count);
    const std::size_t taken = end != nullptr ? static_cast<std::size_t>(end - run) : count;
    if (taken > 0) std::memcpy(out + stored, run, taken);
    stored += static_cast<int>(taken);
    first_ = (first_ + static_cast<uint32_t>(taken) + (end != nullptr ? 1 : 0)) & (capacity_ - 1);
    if (end != nullptr) {
      *ended = true;
      break;
    }
  }
  return stored;
}

void RingBuffer::ungetc(char ch) {
  if (grow(1) == 0) {
    ++dropped_;
    return;
  }
  first_ = first_ == 0 ? capacity_ - 1 : first_ - 1;
  buffer_[first_] = ch;
}

void RingBuffer::clear() {
  first_ = 0;
  last_ = 0;
}

}  // namespace lumo
