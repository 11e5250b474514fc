#pragma once

#include <cmath>
#include <limits>

namespace lumo {

// value truncated toward zero and saturated to the range of Integer (NaN gives 0), so that
// a far pan, an extreme zoom or a frame far off cannot overflow the conversion.
template <typename Integer>
Integer truncateTo(double value) {
  constexpr double kLowest = static_cast<double>(std::numeric_limits<Integer>::lowest());
  constexpr double kMax = static_cast<double>(std::numeric_limits<Integer>::max());
  if (std::isnan(value)) return 0;
  if (value <= kLowest) return std::numeric_limits<Integer>::lowest();
  if (value >= kMax) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(value);
}

}  // namespace lumo
