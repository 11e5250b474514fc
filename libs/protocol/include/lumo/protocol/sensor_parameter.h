#pragma once

#include <string>

namespace lumo {

// The sensor's fixed parameters as the "PP" command reports them.
struct SensorParameter {
  std::string model;
  int distanceMin = 0;     // shortest valid distance [mm]
  int distanceMax = 0;     // longest valid distance [mm]
  int areaResolution = 0;  // steps in a full turn
  int areaMin = 0;         // first measurable step
  int areaMax = 0;         // last measurable step
  int areaFront = 0;       // step that faces straight ahead
  int scanRpm = 0;         // turns per minute
};

inline bool operator==(const SensorParameter& a, const SensorParameter& b) {
  return a.model == b.model && a.distanceMin == b.distanceMin && a.distanceMax == b.distanceMax &&
         a.areaResolution == b.areaResolution && a.areaMin == b.areaMin && a.areaMax == b.areaMax &&
         a.areaFront == b.areaFront && a.scanRpm == b.scanRpm;
}
inline bool operator!=(const SensorParameter& a, const SensorParameter& b) { return !(a == b); }

}  // namespace lumo
