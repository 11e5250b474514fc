/*
 * Computes the direction table of a scan geometry and heading, and shares it between callers. A
 * request first tries the table its own thread used last, then a process-wide list under a mutex,
 * and builds a table only when neither serves. Tables are handed out as shared pointers to const,
 * so dropping one from the list leaves its holders unaffected.
 */
#include <lumo/sensor/scan_directions.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace lumo {

namespace {

// A log changes its parameters seldom and the view turns the sensor seldom: a few tables
// serve a whole process.
constexpr std::size_t kTablesKept = 8;

struct Kept {
  ScanGeometry geometry;
  std::uint64_t heading_bits = 0;
  std::shared_ptr<const ScanDirections> table;
};

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Headings match by bits: a NaN heading finds its table again, while 0.0 and -0.0 get separate
// ones. Distance limits are not compared, as no direction depends on them.
bool serves(const Kept& kept, const ScanGeometry& geometry, std::uint64_t heading_bits) {
  return kept.heading_bits == heading_bits && kept.geometry.sameDirections(geometry) &&
         kept.geometry.lastStep() == geometry.lastStep();
}

}  // namespace

ScanDirections::ScanDirections(const ScanGeometry& geometry, double heading) {
  // Widened to long before adding 1. A last step of 1080 gives 1081 steps, -5 gives none, 100000
  // gives 65536.
  const std::size_t steps = static_cast<std::size_t>(
      std::clamp<long>(long{geometry.lastStep()} + 1, 0, static_cast<long>(kMostSteps)));
  angles_.resize(steps);
  cosines_.resize(steps);
  sines_.resize(steps);
  for (std::size_t step = 0; step < steps; ++step) {
    const double angle = geometry.angleOf(static_cast<int>(step));
    const double theta = angle + heading;
    angles_[step] = angle;
    cosines_[step] = std::cos(theta);
    sines_[step] = std::sin(theta);
    finite_ = finite_ && std::isfinite(cosines_[step]) && std::isfinite(sines_[step]);
  }
}

std::shared_ptr<const ScanDirections> ScanDirections::of(const ScanGeometry& geometry,
                                                         double heading) {
  // The last table asked for on this thread, so that scan after scan takes no lock.
  thread_local Kept last;
  const std::uint64_t heading_bits = bitsOf(heading);
  if (last.table != nullptr && serves(last, geometry, heading_bits)) return last.table;

  static std::mutex lock;
  static std::vector<Kept> kept;  // newest last
  std::lock_guard<std::mutex> guard(lock);
  auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept& entry) {
    return serves(entry, geometry, heading_bits);
  });
  if (found == kept.end()) {
    // Drops the table made first, however recently it was used.
    if (kept.size() == kTablesKept) kept.erase(kept.begin());
    // Built under the lock, so threads asking together for a new table share one.
    kept.push_back({geometry, heading_bits, std::make_shared<ScanDirections>(geometry, heading)});
    found = kept.end() - 1;
  }
  last = *found;
  return last.table;
}

}  // namespace lumo
