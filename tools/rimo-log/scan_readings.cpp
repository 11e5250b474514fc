#include "scan_readings.h"

#include <cmath>

#include <lumo/geometry/position.h>
#include <lumo/sensor/convert_to_points.h>
#include <lumo/sensor/scan_directions.h>
#include <lumo/sensor/scan_geometry.h>

namespace rimo_log {

namespace {

// The view's own rule: a reading strictly between the limits, in a direction at all.
// Parameters such as a resolution of 0 give none, and the view draws no point; any other
// resolution gives every step one (a whole number of steps over it is finite), so that the
// first step's tells for all.
bool hasDirections(const lumo::ScanGeometry& geometry) {
  return std::isfinite(geometry.angleOf(0));
}

// x and y of each reading by the directions the view's conversion takes, not truncated.
void placeExactly(const lumo::ScanGeometry& geometry, std::vector<Reading>& readings) {
  const double heading = kViewSensorPosition.angle.toRad();
  const auto table = lumo::ScanDirections::of(geometry, heading);
  for (Reading& reading : readings) {
    const auto step = static_cast<std::size_t>(reading.step);
    const double distance = static_cast<double>(reading.distance);
    const bool in_table = step < table->steps();
    const double theta = in_table ? 0.0 : geometry.angleOf(reading.step) + heading;
    reading.x = (in_table ? table->cosine(step) : std::cos(theta)) * distance;
    reading.y = (in_table ? table->sine(step) : std::sin(theta)) * distance;
  }
}

}  // namespace

void keptReadings(const DecodedScan& scan, unsigned parts, std::vector<Reading>& readings) {
  readings.clear();
  const lumo::ScanGeometry geometry(*scan.parameter);
  const std::vector<long>& data = *scan.data;
  if (parts & kPoints) {
    // The points come from the view's conversion itself, which names the step of each.
    thread_local KeptPoints kept;
    keptPoints(scan, kept);
    const std::vector<lumo::Point>& points = kept.points;
    const std::vector<int>& steps = kept.steps;
    readings.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      Reading& reading = readings[i];
      reading.step = steps[i];
      if (parts & kAngles) reading.angle = geometry.angleOf(reading.step);
      reading.distance = data[static_cast<std::size_t>(reading.step)];
      reading.point = points[i];
    }
    if (parts & kExact) placeExactly(geometry, readings);
    return;
  }
  // Asked once, not per step.
  if (!hasDirections(geometry)) return;
  readings.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (!geometry.keeps(data[i])) continue;
    const int step = static_cast<int>(i);
    Reading& reading = readings.emplace_back();
    reading.step = step;
    if (parts & kAngles) reading.angle = geometry.angleOf(step);
    reading.distance = data[i];
  }
}

void keptPoints(const DecodedScan& scan, KeptPoints& kept) {
  kept.points.clear();
  kept.steps.clear();
  lumo::convertToPoints(kept.points, lumo::ScanGeometry(*scan.parameter), *scan.data,
                        kViewSensorPosition, &kept.steps);
}

void keptSteps(const DecodedScan& scan, std::vector<int>& steps) {
  const lumo::ScanGeometry geometry(*scan.parameter);
  const std::vector<long>& data = *scan.data;
  if (!hasDirections(geometry)) {
    steps.clear();
    return;
  }
  // Every step stored, the next one over it where the reading is not kept: no branch to
  // mispredict on readings kept and dropped in turn.
  steps.resize(data.size());
  int* out = steps.data();
  for (std::size_t i = 0; i < data.size(); ++i) {
    *out = static_cast<int>(i);
    out += geometry.keeps(data[i]) ? 1 : 0;
  }
  steps.resize(static_cast<std::size_t>(out - steps.data()));
}

long keptReadingCount(const DecodedScan& scan) {
  const lumo::ScanGeometry geometry(*scan.parameter);
  if (!hasDirections(geometry)) return 0;
  long count = 0;
  for (const long distance : *scan.data) count += geometry.keeps(distance) ? 1 : 0;
  return count;
}

}  // namespace rimo_log
