#pragma once

// The readings of one decoded scan as the export writes them: those the scan view keeps
// (strictly between the distance limits in force), each with its step, its direction and,
// when asked, its point in the view's frame.

#include <vector>

#include <lumo/geometry/point.h>
#include <lumo/protocol/sensor_parameter.h>

namespace lumo {
class RangeSensor;
}

namespace rimo_log {

// One decoded scan and the controller that decoded it, with the parameters in force.
struct DecodedScan {
  long index = 0;                           // scans of the log before this one
  long line = 0;                            // line of its block in the log, from 1
  long timestamp = 0;                       // as recorded [ms]
  const std::vector<long>* data = nullptr;  // one distance per step [mm]
  const lumo::RangeSensor* sensor = nullptr;
  const lumo::SensorParameter* parameter = nullptr;  // in force, as the sensor holds them
};

struct Reading {
  int step = 0;
  double angle = 0.0;  // [rad], 0 straight ahead, counter-clockwise positive
  long distance = 0;   // [mm]
  lumo::Point point;   // [mm] in the view's frame: the sensor at the origin, facing +y
};

// What keptReadings fills in besides step and distance.
enum ReadingParts : unsigned {
  kStepsOnly = 0,
  kAngles = 1,  // from the sensor's index2rad
  kPoints = 2,  // from the view's conversion
};

// The kept readings of scan into readings (replacing them), with the parts asked for.
void keptReadings(const DecodedScan& scan, unsigned parts, std::vector<Reading>& readings);

// How many readings of scan the view keeps.
long keptReadingCount(const DecodedScan& scan);

bool sameParameters(const lumo::SensorParameter& a, const lumo::SensorParameter& b);

}  // namespace rimo_log
