#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumo {

// The first line end (CR or LF, as isEndOfLine has it) of the count bytes at text, or null.
// An LF can come first only before the first CR, so the second search stops there: a line
// that ends in CR, as every line of the player's does, is searched once for each.
inline const char* findEndOfLineByMemchr(const char* text, std::size_t count) {
  const void* cr = std::memchr(text, '\r', count);
  const std::size_t before =
      cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text) : count;
  const void* lf = std::memchr(text, '\n', before);
  return static_cast<const char*>(lf != nullptr ? lf : cr);
}

#if defined(__SSE2__)

// The same in one pass, sixteen bytes at a time, for a sensor's line of some 80 bytes at
// most: there the calls and set-up of two memchr cost more than the search. The last sixteen
// bytes are read whole, over bytes already searched, so nothing past text + count is read.
inline const char* findEndOfLine(const char* text, std::size_t count) {
  constexpr std::size_t kShortRun = 128;
  if (count > kShortRun) return findEndOfLineByMemchr(text, count);
  if (count < 16) {
    for (std::size_t at = 0; at < count; ++at) {
      if (text[at] == '\r' || text[at] == '\n') return text + at;
    }
    return nullptr;
  }
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const auto endsIn = [&](std::size_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
  };
  for (std::size_t at = 0;; at += 16) {
    if (at + 16 > count) at = count - 16;
    if (const int marks = endsIn(at))
      return text + at + __builtin_ctz(static_cast<unsigned>(marks));
    if (at + 16 == count) return nullptr;
  }
}

#else

inline const char* findEndOfLine(const char* text, std::size_t count) {
  return findEndOfLineByMemchr(text, count);
}

#endif

}  // namespace lumo
