/*
 * Wraps the inline arithmetic of encoding_p.h as ordinary functions, keeping one implementation.
 */
#include <lumo/protocol/encoding.h>

#include "encoding_p.h"

namespace lumo {

bool checkSum(const char* text, int count, char checksum) {
  // "00" sums to 0x60; its low six bits, 0x20, plus 0x30 give 'P'.
  return checksumCharacter(text, count) == checksum;
}

long decode(const char* text, int count) { return decodeCharacters(text, count); }

bool isCodeText(const char* text, int count) {
  std::uint64_t outside = 0;
  sumBytes(text, count, &outside);
  // Empty text passes here, while isIntactLine rejects an empty line.
  return outside == 0;
}

bool isIntactLine(const char* line, int length) { return lineHolds(line, length); }

}  // namespace lumo
