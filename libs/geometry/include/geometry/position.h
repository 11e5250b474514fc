#pragma once

#include <cstdint>

#include "geometry/angle.h"

namespace lumo {

// A pose: a plane point in millimetres and a heading, counter-clockwise positive.
struct Position {
  int32_t x = 0;
  int32_t y = 0;
  Angle angle;

  Position() = default;
  Position(int32_t x_mm, int32_t y_mm, const Angle& heading) : x(x_mm), y(y_mm), angle(heading) {}
};

}  // namespace lumo
