#pragma once

// The arithmetic of checkSum and decode, inline for the range-data decoder, which runs it
// for every value of every scan.

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumo {

// The low six bits of the unsigned byte sum of text, and, when outside is given, a mark
// of the bytes that are no code characters (0x30 to 0x6F): zero when every byte is one.
inline unsigned sumBytes(const char* text, int count, std::uint64_t* outside) {
  // Only the low six bits of the byte sum count, and they come out the same however the
  // sum is grouped as long as no partial sum loses a carry below them. So the bytes are
  // added eight at a time, as four 16-bit sums of byte pairs in one word: a loop the
  // compiler turns into vector code where it can, and that is fast where it cannot.
  constexpr std::uint64_t kEvenBytes = 0x00ff00ff00ff00ffULL;
  constexpr std::uint64_t kLaneTotal = 0x0001000100010001ULL;  // multiplied: the lanes' sum on top
  // A word adds at most 2 * 255 to a lane; this many words keep the four lanes' sum below
  // 2^16, so that folding them by the multiplication below carries nothing into the top.
  constexpr int kWordsPerRound = 32;
  // A byte is a code character when, with 0x10 added, its top two bits read 01: 0x30 + 0x10
  // is 0x40 and 0x6F + 0x10 is 0x7F; a byte below 0x30 gives 00, one above 0x6F 10 or 11,
  // and one from 0xF0 wraps to 00. So a word's bytes are checked at once by one addition
  // and one xor: a wrapping byte carries into the next one, which only adds to a word that
  // already holds a byte outside the code.
  constexpr std::uint64_t kShift = 0x1010101010101010ULL;
  constexpr std::uint64_t kCodeTop = 0x4040404040404040ULL;
  constexpr std::uint64_t kTopTwo = 0xc0c0c0c0c0c0c0c0ULL;
  unsigned sum = 0;
  std::uint64_t marks = 0;  // its top two bits of every byte are 00 while all are code
  int at = 0;
  while (count - at >= 8) {
    const int words = std::min((count - at) / 8, kWordsPerRound);
    std::uint64_t lanes = 0;
    for (int i = 0; i < words; ++i, at += 8) {
      std::uint64_t word;
      std::memcpy(&word, text + at, sizeof word);
      lanes += (word & kEvenBytes) + ((word >> 8) & kEvenBytes);
      if (outside != nullptr) marks |= (word + kShift) ^ kCodeTop;
    }
    // The top lane of the product holds the four lanes' sum.
    sum += static_cast<unsigned>((lanes * kLaneTotal) >> 48);
  }
  for (; at < count; ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    sum += byte;
    if (outside != nullptr) marks |= static_cast<unsigned char>(byte + 0x10) ^ 0x40u;
  }
  if (outside != nullptr) *outside = marks & kTopTwo;
  return sum & 0x3f;
}

inline char checksumCharacter(const char* text, int count) {
  return static_cast<char>(sumBytes(text, count, nullptr) + 0x30);
}

// Whether a line of the range data (status, time stamp, data) holds: its last character is
// the checksum character of the others, and they are all code characters. The checksum is
// a sum modulo 64, so a flip of bit 0x40 or 0x80 keeps it; such a flip always leaves a
// character outside the code, and the check of the range catches what the sum cannot.
inline bool lineHolds(const char* line, int length) {
  if (length < 1) return false;
  std::uint64_t outside = 0;
  const unsigned sum = sumBytes(line, length - 1, &outside);
  return outside == 0 && static_cast<char>(sum + 0x30) == line[length - 1];
}

// One character's six bits as the sensor's decoder takes them: it ORs in (character -
// 0x30) of a signed byte, so a character below 0x30 sets every higher bit and one above
// 0x6F spills into the next digit. Those results are kept, but computed on an unsigned
// type: shifting a negative long is undefined, and a damaged line may hold any byte.
inline unsigned long digitBits(char ch) {
  return static_cast<unsigned long>(static_cast<long>(static_cast<signed char>(ch)) - 0x30);
}

inline long decodeCharacters(const char* text, int count) {
  unsigned long value = 0;
  for (int i = 0; i < count; ++i) value = (value << 6) | digitBits(text[i]);
  return static_cast<long>(value);
}

// decodeCharacters of a value of Width characters, spelt out: the range data's values
// are two or three characters wide, and a loop over so few characters costs more than
// they do.
template <int Width>
inline long decodeValue(const char* text);

template <>
inline long decodeValue<2>(const char* text) {
  return static_cast<long>((digitBits(text[0]) << 6) | digitBits(text[1]));
}

template <>
inline long decodeValue<3>(const char* text) {
  return static_cast<long>((digitBits(text[0]) << 12) | (digitBits(text[1]) << 6) |
                           digitBits(text[2]));
}

}  // namespace lumo
