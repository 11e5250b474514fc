#pragma once

#include <cstddef>
#include <cstring>

namespace lumo {

// The first line end (CR or LF, as isEndOfLine has it) of the count bytes at text, or null. An LF
// can come first only before the first CR, so the second search stops there: a line that ends in
// CR, as every line of the player's does, is searched once for each.
inline const char* findEndOfLine(const char* text, std::size_t count) {
  const void* cr = std::memchr(text, '\r', count);
  const std::size_t before =
      cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text) : count;
  const void* lf = std::memchr(text, '\n', before);
  return static_cast<const char*>(lf != nullptr ? lf : cr);
}

}  // namespace lumo
