#include <lumo/protocol/encoding.h>

#include "encoding_p.h"

namespace lumo {

bool checkSum(const char* text, int count, char checksum) {
  return checksumCharacter(text, count) == checksum;
}

long decode(const char* text, int count) { return decodeCharacters(text, count); }

}  // namespace lumo
