#include <lumo/sensor/scan_geometry.h>

#include <cmath>

#include "place_coordinate_p.h"

namespace lumo {

int ScanGeometry::stepOf(double radian) const {
  // Kept in floating point until clamped, so that a huge angle cannot overflow an int.
  const double step = std::trunc(resolution_ * radian / kTwoPi) + front_;
  if (std::isnan(step) || step < 0) return 0;
  if (step > last_step_) return last_step_;
  return static_cast<int>(step);
}

bool ScanGeometry::pointOf(int step, long distance, const Position& position, Point& point) const {
  if (!keeps(distance)) return false;
  const double theta = angleOf(step) + position.angle.toRad();
  const double range = static_cast<double>(distance);
  Point placed;
  if (!placeCoordinate(std::cos(theta) * range, position.x, placed.x) ||
      !placeCoordinate(std::sin(theta) * range, position.y, placed.y)) {
    return false;
  }
  point = placed;
  return true;
}

}  // namespace lumo
