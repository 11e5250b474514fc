#pragma once

#include <cstddef>
#include <cstdint>

#include <lumo/geometry/point.h>

namespace lumo {

// A scan whose every kept reading lands in int32 coordinates whatever its direction: the
// limits lie within int32, and so does the position moved by any kept distance
// (convertToPoints checks that first). A reading is kept when min_distance < range <
// max_distance; its point is (cosine * range, sine * range) in double, each truncated toward
// zero, plus the position.
struct KeptReadings {
  const long* readings = nullptr;
  std::size_t count = 0;
  long min_distance = 0;
  long max_distance = 0;
  const double* cosines = nullptr;  // count of each
  const double* sines = nullptr;
  int32_t x = 0;
  int32_t y = 0;
};

// The ways of placing them: one reading at a time, or several at once by the machine's
// vector instructions. Each places exactly the same points.
enum class PlaceBy { Scalar, Sse2, Avx2 };

// Whether this build on this machine can place the readings that way.
bool placesBy(PlaceBy way);

// The point of every kept reading of scan, in order, written from out on (room for
// scan.count points); returns the end of the points written. The first form goes the
// fastest way this machine has, the second the way asked for (placesBy(way) must hold).
Point* placeKept(const KeptReadings& scan, Point* out);
Point* placeKept(const KeptReadings& scan, Point* out, PlaceBy way);

// One at a time, readings first to scan.count: the remainder of a vector loop too.
Point* placeEach(const KeptReadings& scan, std::size_t first, Point* out);

}  // namespace lumo
