// Machines without the vector paths of place_kept_x86.cpp place one reading at a time.

#include "place_kept_p.h"

namespace lumo {

bool placesBy(PlaceBy way) { return way == PlaceBy::Scalar; }

Point* placeKept(const KeptReadings& scan, Point* out, PlaceBy) { return placeEach(scan, 0, out); }

}  // namespace lumo
