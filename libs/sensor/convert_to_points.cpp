#include "sensor/convert_to_points.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "sensor/range_sensor.h"

namespace lumo {
namespace {

// base + the product truncated toward zero, or false where the result is no int32 (a
// reading far beyond any real sensor's reach, or a NaN direction). Below 2^53 in size the
// product truncates exactly as an int64 and the sum is exact; beyond it (or NaN) no int32
// can result whatever the base.
bool placeCoordinate(double product, int32_t base, int32_t& coordinate) {
  constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
  if (!(std::fabs(product) < kExactIntegers)) return false;
  const int64_t value = static_cast<int64_t>(product) + base;
  if (value < std::numeric_limits<int32_t>::lowest() ||
      value > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  coordinate = static_cast<int32_t>(value);
  return true;
}

// The cosine and sine of a direction, remembered by reading index for the next scan: a
// sensor's directions repeat from scan to scan, and the two cost more than the rest of a
// point. An entry serves only the very direction it was computed for, bit for bit, so the
// results are the ones computed afresh whatever the sensor, its parameters or the position.
// One table per thread: conversions on different threads never share it.
class DirectionTable {
 public:
  struct Entry {
    // A new entry holds direction 0 with its cosine and sine: every entry is valid.
    std::uint64_t theta_bits = 0;
    double cosine = 1;
    double sine = 0;
  };

  // Room for the first readings of a scan of this many; returns how many have an entry.
  // More than any sensor's scan has are converted without the table, so that it stays
  // small (some 96 KiB) whatever a caller passes.
  std::size_t prepare(std::size_t readings) {
    const std::size_t count = std::min(readings, kMaxEntries);
    if (entries_.size() < count) entries_.resize(count);
    return count;
  }

  const Entry& at(std::size_t index, double theta) {
    std::uint64_t bits;
    std::memcpy(&bits, &theta, sizeof bits);
    Entry& entry = entries_[index];
    if (entry.theta_bits != bits) entry = Entry{bits, std::cos(theta), std::sin(theta)};
    return entry;
  }

 private:
  static constexpr std::size_t kMaxEntries = 4096;
  std::vector<Entry> entries_;
};

thread_local DirectionTable directions;

// Room for every reading at once, without giving up doubling for callers that append scan
// after scan to the same vector.
void makeRoom(std::vector<Point>& points, std::size_t readings) {
  if (points.capacity() - points.size() >= readings) return;
  points.reserve(std::max(points.size() + readings, 2 * points.capacity()));
}

}  // namespace

void convertToPoints(std::vector<Point>& points, const RangeSensor* sensor,
                     const std::vector<long>& data, const Position& position) {
  if (sensor == nullptr) return;
  const long min_distance = sensor->minDistance();
  const long max_distance = sensor->maxDistance();
  const double base = position.angle.toRad();
  makeRoom(points, data.size());
  const std::size_t in_table = directions.prepare(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    const long range = data[i];
    // Both bounds exclusive. The sensor leaves invalid readings such as 0 in the scan.
    if (range <= min_distance || range >= max_distance) continue;
    const double theta = sensor->index2rad(static_cast<int>(i)) + base;
    const DirectionTable::Entry direction =
        i < in_table ? directions.at(i, theta)
                     : DirectionTable::Entry{0, std::cos(theta), std::sin(theta)};
    Point point;
    if (!placeCoordinate(direction.cosine * range, position.x, point.x) ||
        !placeCoordinate(direction.sine * range, position.y, point.y)) {
      continue;
    }
    points.push_back(point);
  }
}

}  // namespace lumo
