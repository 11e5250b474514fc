// The limit of the decode benchmark: what it takes at least to turn the log into values,
// written for the purpose and for the benchmark's log alone.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_decoders.h"

namespace {

constexpr std::size_t kReadSize = std::size_t{4} << 20;
// Room for the unfinished line carried from one read to the next; a longer line (the
// benchmark's log has none) counts as a bad scan and is dropped.
constexpr std::size_t kMaxCarry = 64 * 1024;
constexpr std::size_t kScanEntries = 726;  // 44 leading zeros and steps 44..725
constexpr std::size_t kEchoLength = 12;    // GDbbbbeeeegg
constexpr int kValueWidth = 3;

// The loops in the shapes the protocol library's take, so that the limit gets whatever
// the compiler makes of them too: the sum eight bytes at a time in four 16-bit lanes of a
// word (32 words at most, so that folding the lanes loses no carry), the values spelt out.
inline char checksumOf(const char* text, std::size_t count) {
  constexpr std::uint64_t kEvenBytes = 0x00ff00ff00ff00ffULL;
  unsigned sum = 0;
  std::size_t at = 0;
  while (count - at >= 8) {
    const std::size_t words = std::min<std::size_t>((count - at) / 8, 32);
    std::uint64_t lanes = 0;
    for (std::size_t i = 0; i < words; ++i, at += 8) {
      std::uint64_t word;
      std::memcpy(&word, text + at, sizeof word);
      lanes += (word & kEvenBytes) + ((word >> 8) & kEvenBytes);
    }
    sum += static_cast<unsigned>((lanes * 0x0001000100010001ULL) >> 48);
  }
  for (; at < count; ++at) sum += static_cast<unsigned char>(text[at]);
  return static_cast<char>((sum & 0x3f) + 0x30);
}

inline long digitOf(char ch) { return ch - 0x30; }

inline long decodeStamp(const char* text) {
  return (digitOf(text[0]) << 18) | (digitOf(text[1]) << 12) | (digitOf(text[2]) << 6) |
         digitOf(text[3]);
}

inline long decodeValue(const char* text) {
  return (digitOf(text[0]) << 12) | (digitOf(text[1]) << 6) | digitOf(text[2]);
}

// Takes the log a line at a time; a block ends at an empty line.
class TightDecoder {
 public:
  explicit TightDecoder(DecodeCount& count) : count_(count) {
    data_.reserve(kScanEntries);
    characters_.reserve(4096);
  }

  void line(const char* text, std::size_t length) {
    if (length > 0 && text[length - 1] == '\r') --length;
    if (length == 0) {
      endBlock();
      return;
    }
    const int number = lines_++;
    if (number == 0) {
      scan_ = text[0] == 'G' && length == kEchoLength;
      intact_ = scan_;
      first_ = scan_ ? static_cast<std::size_t>((text[2] - '0') * 1000 + (text[3] - '0') * 100 +
                                                (text[4] - '0') * 10 + (text[5] - '0'))
                     : 0;
      characters_.clear();
      return;
    }
    if (!scan_) return;
    if (checksumOf(text, length - 1) != text[length - 1]) {
      intact_ = false;
    } else if (number == 1) {
      intact_ = intact_ && text[0] == '0' && text[1] == '0';
    } else if (number == 2) {
      sink_ += decodeStamp(text);
    } else {
      characters_.insert(characters_.end(), text, text + length - 1);
    }
  }

  void endBlock() {
    if (scan_) decodeScan();
    lines_ = 0;
    scan_ = false;
  }

  long sink() const { return sink_; }

 private:
  void decodeScan() {
    ++count_.scans;
    const std::size_t values = characters_.size() / kValueWidth;
    data_.assign(first_, 0);
    data_.resize(first_ + values);
    const char* at = characters_.data();
    long* out = data_.data() + first_;
    for (std::size_t i = 0; i < values; ++i, at += kValueWidth) out[i] = decodeValue(at);
    if (!intact_ || characters_.size() % kValueWidth != 0 || data_.size() != kScanEntries) {
      ++count_.bad;
    } else {
      sink_ += data_.back();
    }
  }

  DecodeCount& count_;
  std::vector<long> data_;
  std::vector<char> characters_;  // of the scan's data lines, without their checksums
  std::size_t first_ = 0;
  int lines_ = 0;
  bool scan_ = false;
  bool intact_ = false;
  long sink_ = 0;  // keeps the decoded values observable
};

}  // namespace

DecodeCount decodeTightly(const std::string& path) {
  DecodeCount count;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    count.bad = 1;
    return count;
  }
  // Not filled first: the reads write it.
  const std::unique_ptr<char[]> buffer(new char[kMaxCarry + kReadSize]);
  TightDecoder decoder(count);
  std::size_t kept = 0;  // the unfinished line at the buffer's start
  for (;;) {
    const ssize_t got = read(fd, buffer.get() + kept, kReadSize);
    if (got < 0) {
      ++count.bad;
      break;
    }
    const char* at = buffer.get();
    if (got == 0) {
      if (kept > 0) decoder.line(at, kept);
      break;
    }
    const char* end = at + kept + static_cast<std::size_t>(got);
    for (const void* lf; (lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at)));) {
      const char* line_end = static_cast<const char*>(lf);
      decoder.line(at, static_cast<std::size_t>(line_end - at));
      at = line_end + 1;
    }
    kept = static_cast<std::size_t>(end - at);
    if (kept > kMaxCarry) {
      ++count.bad;
      kept = 0;
    }
    std::memmove(buffer.get(), at, kept);
  }
  decoder.endBlock();
  close(fd);
  static volatile long observed = 0;
  observed = observed + decoder.sink();
  return count;
}
