#pragma once

#include <vector>

#include <lumo/geometry/point.h>
#include <lumo/geometry/position.h>

namespace lumo {

class RangeSensor;
class ScanGeometry;

// Appends one point per reading strictly between the sensor's minimum and maximum distance,
// turned by index2rad and placed at position. points is not cleared first.
void convertToPoints(std::vector<Point>& points, const RangeSensor* sensor,
                     const std::vector<long>& data,
                     const Position& position = Position{0, 0, deg(0)});

// The same by a scan's geometry, which gives the same points as a controller set to the
// same parameters. When steps is not null, the step of each point is appended to it: a
// reading is kept, has a direction and lies within the coordinates' range, or makes none.
void convertToPoints(std::vector<Point>& points, const ScanGeometry& geometry,
                     const std::vector<long>& data, const Position& position,
                     std::vector<int>* steps = nullptr);

}  // namespace lumo
