#include <lumo/sensor/convert_to_points.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <typeinfo>

#include <lumo/sensor/dax_ctrl.h>
#include <lumo/sensor/range_sensor.h>
#include <lumo/sensor/scan_directions.h>
#include <lumo/sensor/scan_geometry.h>

#include "place_coordinate_p.h"
#include "place_kept_p.h"

namespace lumo {
namespace {

// For a sensor without a scan geometry: the cosine and sine of a direction, remembered by
// reading index for the next scan. A sensor's directions repeat from scan to scan, and the two cost
// more than the rest of a point. An entry serves only the very direction it was computed for, bit
// for bit, so the results are the ones computed afresh whatever the sensor, its parameters or the
// position. One table per thread: conversions on different threads never share it.
class DirectionTable {
 public:
  struct Entry {
    // A new entry holds direction 0 with its cosine and sine: every entry is valid.
    std::uint64_t theta_bits = 0;
    double cosine = 1;
    double sine = 0;
  };

  // The entries of the first readings of a scan of this many; count is set to how many
  // readings have one. More than any sensor's scan has are converted without the table, so
  // that it stays small (some 96 KiB) whatever a caller passes.
  Entry* entriesFor(std::size_t readings, std::size_t& count) {
    count = std::min(readings, kMaxEntries);
    if (entries_.size() < count) entries_.resize(count);
    return entries_.data();
  }

 private:
  static constexpr std::size_t kMaxEntries = 4096;
  std::vector<Entry> entries_;
};

thread_local DirectionTable remembered;

// The entry brought up to date for theta.
const DirectionTable::Entry& directionOf(DirectionTable::Entry& entry, double theta) {
  std::uint64_t bits;
  std::memcpy(&bits, &theta, sizeof bits);
  if (entry.theta_bits != bits) entry = {bits, std::cos(theta), std::sin(theta)};
  return entry;
}

// Room for every reading at once, without giving up doubling for callers that append scan
// after scan to the same vector.
void makeRoom(std::vector<Point>& points, std::size_t readings) {
  if (points.capacity() - points.size() >= readings) return;
  points.reserve(std::max(points.size() + readings, 2 * points.capacity()));
}

// Room for count points, made once per thread and reused: the points are placed there and
// appended at once, since sizing the caller's vector first would construct every point
// before it is written.
Point* scratchFor(std::size_t count) {
  thread_local std::vector<Point> scratch;
  if (scratch.size() < count) scratch.resize(count);
  return scratch.data();
}

// The conversion of every kept reading; direction(i, cosine, sine) gives the cosine and sine
// of reading i's direction plus the position's heading. When steps is not null, the step of
// each point made is appended to it.
template <typename Direction>
void convertReadings(std::vector<Point>& points, std::vector<int>* steps, long min_distance,
                     long max_distance, const Direction& direction, const std::vector<long>& data,
                     const Position& position) {
  // In locals: a call the compiler cannot see into (the sensor's virtual index2rad) might
  // otherwise have changed them, and they would be read from memory for every reading.
  const long* const readings = data.data();
  const std::size_t count = data.size();
  const int32_t x = position.x;
  const int32_t y = position.y;
  // Written through a pointer, and appended at the end: the vector's own ends would be read
  // from memory for every point.
  Point* const first = scratchFor(count);
  Point* out = first;
  for (std::size_t i = 0; i < count; ++i) {
    const long range = readings[i];
    // Both bounds exclusive. The sensor leaves invalid readings such as 0 in the scan.
    if (range <= min_distance || range >= max_distance) continue;
    double cosine;
    double sine;
    direction(i, cosine, sine);
    const double distance = static_cast<double>(range);
    if (placeCoordinate(cosine * distance, x, out->x) &&
        placeCoordinate(sine * distance, y, out->y)) {
      ++out;
      if (steps != nullptr) steps->push_back(static_cast<int>(i));
    }
  }
  makeRoom(points, static_cast<std::size_t>(out - first));
  points.insert(points.end(), first, out);
}

// Whether every point of a kept reading lands in int32 coordinates whatever its direction:
// its distance is below the larger of the limits in size, and so is each coordinate's product
// with a cosine or sine; then the checks of placeCoordinate can never fail.
bool placesEveryPoint(const ScanDirections& directions, long min_distance, long max_distance,
                      const Position& position) {
  constexpr long kMost = std::numeric_limits<int32_t>::max();
  const auto inRange = [](long limit) { return -kMost <= limit && limit <= kMost; };
  if (!inRange(min_distance) || !inRange(max_distance)) return false;
  const long reach = std::max(std::labs(min_distance), std::labs(max_distance));
  const long offset = std::max(std::labs(long{position.x}), std::labs(long{position.y}));
  return directions.finite() && reach <= kMost && offset <= kMost - reach;
}

// The conversion of a scan whose every step is in the table and whose every kept reading has
// a place (placesEveryPoint): the same points as convertReadings, without its per-point checks.
void convertPlaced(std::vector<Point>& points, long min_distance, long max_distance,
                   const ScanDirections& directions, const std::vector<long>& data,
                   const Position& position) {
  KeptReadings scan;
  scan.readings = data.data();
  scan.count = data.size();
  scan.min_distance = min_distance;
  scan.max_distance = max_distance;
  scan.cosines = directions.cosines();
  scan.sines = directions.sines();
  scan.x = position.x;
  scan.y = position.y;
  // Placed straight into the caller's vector, sized for every reading and cut back to the
  // kept ones: its points made by copies from a scratch would cost more than its points
  // made as zeros first (a vectorised fill, where copying a Point is one at a time).
  const std::size_t before = points.size();
  makeRoom(points, scan.count);
  points.resize(before + scan.count);
  Point* const first = points.data() + before;
  Point* const end = placeKept(scan, first);
  points.resize(before + static_cast<std::size_t>(end - first));
}

// The step of every kept reading appended to steps: in a scan whose every kept reading has a
// place (placesEveryPoint), the steps of its points. Each step is written and the next one
// written over it unless its reading is kept.
void appendKeptSteps(std::vector<int>& steps, long min_distance, long max_distance,
                     const std::vector<long>& data) {
  const std::size_t before = steps.size();
  steps.resize(before + data.size());
  int* const first = steps.data() + before;
  int* out = first;
  for (std::size_t i = 0; i < data.size(); ++i) {
    *out = static_cast<int>(i);  // below kMostSteps
    out += data[i] > min_distance && data[i] < max_distance ? 1 : 0;
  }
  steps.resize(before + static_cast<std::size_t>(out - first));
}

// By a geometry: the directions from its shared table, computed once for its parameters.
void convertByGeometry(std::vector<Point>& points, std::vector<int>* steps,
                       const ScanGeometry& geometry, const std::vector<long>& data,
                       const Position& position) {
  const double base = position.angle.toRad();
  const std::shared_ptr<const ScanDirections> table = ScanDirections::of(geometry, base);
  const ScanDirections& directions = *table;
  const std::size_t in_table = directions.steps();
  if (data.size() <= in_table &&
      placesEveryPoint(directions, geometry.minDistance(), geometry.maxDistance(), position)) {
    convertPlaced(points, geometry.minDistance(), geometry.maxDistance(), directions, data,
                  position);
    if (steps != nullptr) {
      appendKeptSteps(*steps, geometry.minDistance(), geometry.maxDistance(), data);
    }
    return;
  }
  convertReadings(
      points, steps, geometry.minDistance(), geometry.maxDistance(),
      [&](std::size_t i, double& cosine, double& sine) {
        if (i < in_table) {
          cosine = directions.cosine(i);
          sine = directions.sine(i);
          return;
        }
        const double theta = geometry.angleOf(static_cast<int>(i)) + base;
        cosine = std::cos(theta);
        sine = std::sin(theta);
      },
      data, position);
}

}  // namespace

void convertToPoints(std::vector<Point>& points, const RangeSensor* sensor,
                     const std::vector<long>& data, const Position& position) {
  if (sensor == nullptr) return;
  // A controller itself (not a class of the caller's that may turn its steps otherwise)
  // turns them as its geometry does: its shared table of directions serves the scan.
  if (typeid(*sensor) == typeid(DaxCtrl)) {
    convertByGeometry(points, nullptr, static_cast<const DaxCtrl*>(sensor)->scanGeometry(), data,
                      position);
    return;
  }
  // The bounds once, the minimum first, before any direction.
  const long min_distance = sensor->minDistance();
  const long max_distance = sensor->maxDistance();
  const double base = position.angle.toRad();
  std::size_t in_table = 0;
  DirectionTable::Entry* const table = remembered.entriesFor(data.size(), in_table);
  convertReadings(
      points, nullptr, min_distance, max_distance,
      [&](std::size_t i, double& cosine, double& sine) {
        const double theta = sensor->index2rad(static_cast<int>(i)) + base;
        if (i < in_table) {
          const DirectionTable::Entry& direction = directionOf(table[i], theta);
          cosine = direction.cosine;
          sine = direction.sine;
          return;
        }
        cosine = std::cos(theta);
        sine = std::sin(theta);
      },
      data, position);
}

void convertToPoints(std::vector<Point>& points, const ScanGeometry& geometry,
                     const std::vector<long>& data, const Position& position,
                     std::vector<int>* steps) {
  convertByGeometry(points, steps, geometry, data, position);
}

}  // namespace lumo
