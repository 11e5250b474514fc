#include "scan_readings.h"

#include <cmath>

#include <lumo/geometry/position.h>
#include <lumo/sensor/convert_to_points.h>
#include <lumo/sensor/range_sensor.h>

namespace rimo_log {

namespace {

// Where the scan view places the sensor: at the origin, its front toward +y (up).
const lumo::Position kViewSensorPosition{0, 0, lumo::deg(90)};

// The view's own rule, as convertToPoints applies it: both limits exclusive, and a direction
// at all (parameters such as a resolution of 0 give none, and the view draws no point).
bool kept(long distance, long min, long max, double angle) {
  return min < distance && distance < max && std::isfinite(angle);
}

}  // namespace

void keptReadings(const DecodedScan& scan, unsigned parts, std::vector<Reading>& readings) {
  readings.clear();
  const std::vector<long>& data = *scan.data;
  const long min = scan.sensor->minDistance();
  const long max = scan.sensor->maxDistance();
  for (std::size_t i = 0; i < data.size(); ++i) {
    const int step = static_cast<int>(i);
    const double angle = scan.sensor->index2rad(step);
    if (!kept(data[i], min, max, angle)) continue;
    Reading reading;
    reading.step = step;
    if (parts & kAngles) reading.angle = angle;
    reading.distance = data[i];
    readings.push_back(reading);
  }
  if (!(parts & kPoints)) return;
  // The points come from the view's conversion itself, one per kept reading in step order.
  std::vector<lumo::Point> points;
  points.reserve(readings.size());
  lumo::convertToPoints(points, scan.sensor, data, kViewSensorPosition);
  for (std::size_t i = 0; i < readings.size() && i < points.size(); ++i) {
    readings[i].point = points[i];
  }
}

long keptReadingCount(const DecodedScan& scan) {
  const long min = scan.sensor->minDistance();
  const long max = scan.sensor->maxDistance();
  const std::vector<long>& data = *scan.data;
  long count = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    count += kept(data[i], min, max, scan.sensor->index2rad(static_cast<int>(i))) ? 1 : 0;
  }
  return count;
}

bool sameParameters(const lumo::SensorParameter& a, const lumo::SensorParameter& b) {
  return a.model == b.model && a.distanceMin == b.distanceMin && a.distanceMax == b.distanceMax &&
         a.areaResolution == b.areaResolution && a.areaMin == b.areaMin && a.areaMax == b.areaMax &&
         a.areaFront == b.areaFront && a.scanRpm == b.scanRpm;
}

}  // namespace rimo_log
