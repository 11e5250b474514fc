#include "sensor/convert_to_points.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "sensor/range_sensor.h"

namespace lumo {
namespace {

// base + the product truncated toward zero, or false where the result is no int32 (a
// reading far beyond any real sensor's reach, or a NaN direction).
bool placeCoordinate(double product, int32_t base, int32_t& coordinate) {
  const double value = std::trunc(product) + base;
  if (!(value >= std::numeric_limits<int32_t>::lowest() &&
        value <= std::numeric_limits<int32_t>::max())) {
    return false;
  }
  coordinate = static_cast<int32_t>(value);
  return true;
}

}  // namespace

void convertToPoints(std::vector<Point>& points, const RangeSensor* sensor,
                     const std::vector<long>& data, const Position& position) {
  if (sensor == nullptr) return;
  const long min_distance = sensor->minDistance();
  const long max_distance = sensor->maxDistance();
  const double base = position.angle.toRad();
  for (std::size_t i = 0; i < data.size(); ++i) {
    const long range = data[i];
    // Both bounds exclusive. The sensor leaves invalid readings such as 0 in the scan.
    if (range <= min_distance || range >= max_distance) continue;
    const double theta = sensor->index2rad(static_cast<int>(i)) + base;
    Point point;
    if (!placeCoordinate(std::cos(theta) * range, position.x, point.x) ||
        !placeCoordinate(std::sin(theta) * range, position.y, point.y)) {
      continue;
    }
    points.push_back(point);
  }
}

}  // namespace lumo
