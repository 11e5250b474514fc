#pragma once

#include <cstdint>

namespace lumo {

// A plane point in millimetres.
struct Point {
  int32_t x = 0;
  int32_t y = 0;

  Point() = default;
  Point(int32_t x_mm, int32_t y_mm) : x(x_mm), y(y_mm) {}
};

}  // namespace lumo
