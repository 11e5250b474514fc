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

}  // namespace lumo
