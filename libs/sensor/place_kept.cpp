#include "place_kept_p.h"

namespace lumo {

Point* placeEach(const KeptReadings& scan, std::size_t first, Point* out) {
  // Every reading is placed and the next one written over it unless it is kept: a scan's
  // readings lie in and out of the limits at random, which a branch would mispredict. A
  // reading not kept is placed as distance 0, so that its product too is a number in range.
  for (std::size_t i = first; i < scan.count; ++i) {
    const long range = scan.readings[i];
    const bool kept = range > scan.min_distance && range < scan.max_distance;
    // By a mask, not a choice: GCC makes `kept ? range : 0` a branch.
    const double distance = static_cast<double>(range & -static_cast<long>(kept));
    // Below 2^31 in size a product truncates as an int32 exactly as an int64.
    out->x = static_cast<int32_t>(scan.cosines[i] * distance) + scan.x;
    out->y = static_cast<int32_t>(scan.sines[i] * distance) + scan.y;
    out += kept ? 1 : 0;
  }
  return out;
}

Point* placeKept(const KeptReadings& scan, Point* out) {
  static const PlaceBy fastest = placesBy(PlaceBy::Avx2)   ? PlaceBy::Avx2
                                 : placesBy(PlaceBy::Sse2) ? PlaceBy::Sse2
                                                           : PlaceBy::Scalar;
  return placeKept(scan, out, fastest);
}

}  // namespace lumo
