#pragma once

// The readings of one decoded scan as the export writes them: those the scan view keeps
// (strictly between the distance limits in force), each with its step, its direction and,
// when asked, its point in the view's frame.

#include <vector>

#include <lumo/geometry/point.h>
#include <lumo/geometry/position.h>
#include <lumo/protocol/sensor_parameter.h>

namespace lumo {
class RangeSensor;
}

namespace rimo_log {

// Where the scan view places the sensor: at the origin, its front toward +y (up).
inline const lumo::Position kViewSensorPosition{0, 0, lumo::deg(90)};

// One decoded scan, with the parameters in force and, where a controller decoded it, that
// controller (which the scan view draws from).
struct DecodedScan {
  long index = 0;                                    // scans of the log before this one
  long line = 0;                                     // line of its block in the log, from 1
  long timestamp = 0;                                // as recorded [ms]
  const std::vector<long>* data = nullptr;           // one distance per step [mm]
  const lumo::RangeSensor* sensor = nullptr;         // null where no controller is at hand
  const lumo::SensorParameter* parameter = nullptr;  // in force
  long long time_ms = -1;  // on the log's time line (the counter's wraps added), -1 for none
};

struct Reading {
  int step = 0;
  double angle = 0.0;  // [rad], 0 straight ahead, counter-clockwise positive
  long distance = 0;   // [mm]
  lumo::Point point;   // [mm] in the view's frame: the sensor at the origin, facing +y
  double x = 0.0;      // [mm] the same point before the view truncates it to whole millimetres
  double y = 0.0;
};

// What keptReadings fills in besides step and distance.
enum ReadingParts : unsigned {
  kStepsOnly = 0,
  kAngles = 1,  // from the scan's geometry
  kPoints = 2,  // from the view's conversion
  kExact = 4,   // with kPoints: x and y as the directions give them, not truncated
};

// The kept readings of scan into readings (replacing them), with the parts asked for.
void keptReadings(const DecodedScan& scan, unsigned parts, std::vector<Reading>& readings);

// The steps of the kept readings of scan into steps (replacing them), in order: the same
// readings as keptReadings gives, for a writer that needs only their steps and distances,
// without a Reading of each.
void keptSteps(const DecodedScan& scan, std::vector<int>& steps);

// The kept readings of scan as the view's conversion gives them: their points and the step
// of each (whose distance is the scan's at that step), as keptReadings with kPoints gives
// them, for a writer that needs no more than these.
struct KeptPoints {
  std::vector<lumo::Point> points;
  std::vector<int> steps;
};
void keptPoints(const DecodedScan& scan, KeptPoints& kept);

// How many readings of scan the view keeps.
long keptReadingCount(const DecodedScan& scan);

}  // namespace rimo_log
