#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace lumo {

// base + the product truncated toward zero, or false where the result is no int32 (a
// reading far beyond any real sensor's reach, or a NaN direction). Below 2^53 in size the
// product truncates exactly as an int64 and the sum is exact; beyond it (or NaN) no int32
// can result whatever the base.
inline bool placeCoordinate(double product, int32_t base, int32_t& coordinate) {
  constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
  if (!(std::fabs(product) < kExactIntegers)) return false;
  const int64_t value = static_cast<int64_t>(product) + base;
  if (value < std::numeric_limits<int32_t>::lowest() ||
      value > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  coordinate = static_cast<int32_t>(value);
  return true;
}

}  // namespace lumo
