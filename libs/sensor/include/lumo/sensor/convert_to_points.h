#pragma once

#include <vector>

#include <lumo/geometry/point.h>
#include <lumo/geometry/position.h>

namespace lumo {

class RangeSensor;

// Appends one point per reading strictly between the sensor's minimum and maximum distance,
// turned by index2rad and placed at position. points is not cleared first.
void convertToPoints(std::vector<Point>& points, const RangeSensor* sensor,
                     const std::vector<long>& data,
                     const Position& position = Position{0, 0, deg(0)});

}  // namespace lumo
