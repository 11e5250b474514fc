#pragma once

#include <cstdint>

namespace lumo {

// A plane point in millimetres. A plain aggregate: Point{x, y}, Point{} for the origin.
struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

}  // namespace lumo
