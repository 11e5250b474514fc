#pragma once

#include <cstdint>

#include <lumo/geometry/angle.h>

namespace lumo {

// A pose: a plane point in millimetres and a heading, counter-clockwise positive. A plain
// aggregate: Position{x, y, heading}, Position{} for the zero pose.
struct Position {
  int32_t x = 0;
  int32_t y = 0;
  Angle angle;
};

}  // namespace lumo
