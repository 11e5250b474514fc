#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <lumo/sensor/scan_geometry.h>

namespace lumo {

// The direction of every step of a scan geometry, seen from a sensor turned by a heading: the
// step's angle and the cosine and sine of angle plus heading, each computed once, exactly as
// angleOf and pointOf compute them, bit for bit. A sensor's directions repeat from scan to
// scan and their cosine and sine cost more than the rest of a point, so conversions and
// exports read them from here. Immutable once made: any thread may read a table.
class ScanDirections {
 public:
  // The table of geometry's steps 0 to its last step (at most kMostSteps) from heading
  // [rad], shared: every caller asking for the same directions and heading gets the same one.
  static std::shared_ptr<const ScanDirections> of(const ScanGeometry& geometry, double heading);

  static constexpr std::size_t kMostSteps = 1 << 16;

  // The steps it holds, from 0; a step beyond them is computed by the geometry.
  std::size_t steps() const { return angles_.size(); }
  double angle(std::size_t step) const { return angles_[step]; }
  double cosine(std::size_t step) const { return cosines_[step]; }
  double sine(std::size_t step) const { return sines_[step]; }
  // All of them in a row, steps() of each, for loops that read several at once.
  const double* cosines() const { return cosines_.data(); }
  const double* sines() const { return sines_.data(); }
  // Every cosine and sine it holds is a number (none is where the geometry has no
  // resolution or the heading is no number).
  bool finite() const { return finite_; }

  ScanDirections(const ScanGeometry& geometry, double heading);

 private:
  std::vector<double> angles_;
  std::vector<double> cosines_;
  std::vector<double> sines_;
  bool finite_ = true;
};

}  // namespace lumo
