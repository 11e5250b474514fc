#pragma once

// The arithmetic of checkSum and decode, inline for the range-data decoder, which runs it
// for every value of every scan.

namespace lumo {

inline char checksumCharacter(const char* text, int count) {
  unsigned sum = 0;
  for (int i = 0; i < count; ++i) sum += static_cast<unsigned char>(text[i]);
  return static_cast<char>((sum & 0x3f) + 0x30);
}

// The sensor's decoder ORs in (character - 0x30) of a signed byte, so a character below
// 0x30 sets every higher bit and one above 0x6F spills into the next digit. Those results
// are kept, but computed on an unsigned type: shifting a negative long is undefined, and a
// damaged line may hold any byte.
inline long decodeCharacters(const char* text, int count) {
  unsigned long value = 0;
  for (int i = 0; i < count; ++i) {
    const long digit = static_cast<long>(static_cast<signed char>(text[i])) - 0x30;
    value = (value << 6) | static_cast<unsigned long>(digit);
  }
  return static_cast<long>(value);
}

}  // namespace lumo
