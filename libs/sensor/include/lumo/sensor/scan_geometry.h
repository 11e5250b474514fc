#pragma once

#include <lumo/geometry/angle.h>
#include <lumo/geometry/point.h>
#include <lumo/geometry/position.h>
#include <lumo/protocol/sensor_parameter.h>

namespace lumo {

// The geometry of a scan under one set of sensor parameters: the direction of each step, which
// readings count, and where a reading lies. It depends on the parameters alone, so the
// controller, the scan view, the exports and the bindings all take it from here rather than
// from a controller set to the same parameters.
class ScanGeometry {
 public:
  ScanGeometry() = default;
  explicit ScanGeometry(const SensorParameter& parameter)
      : ScanGeometry(parameter.distanceMin, parameter.distanceMax, parameter.areaResolution,
                     parameter.areaFront, parameter.areaMax) {}
  // The same from the numbers it takes of the parameters, for a holder of parameters that
  // keeps them apart (the controller, whose numbers are atomic).
  ScanGeometry(long distance_min, long distance_max, int resolution, int front, int last_step)
      : distance_min_(distance_min),
        distance_max_(distance_max),
        resolution_(resolution),
        front_(front),
        last_step_(last_step) {}

  // The direction of a step [rad]: 0 straight ahead, counter-clockwise positive. Not finite
  // when the parameters give no direction (a resolution of 0).
  double angleOf(int step) const {
    return (static_cast<double>(step) - front_) * kTwoPi / resolution_;
  }
  // The step nearest below a direction, clamped to the measurable steps from 0.
  int stepOf(double radian) const;
  // Whether a distance is a reading: strictly between the limits. The sensor leaves invalid
  // readings such as 0 (and error codes below the minimum) in the scan.
  bool keeps(long distance) const { return distance_min_ < distance && distance < distance_max_; }
  // The point of a kept reading seen from position, or false where the reading is not kept,
  // its step has no direction or its point lies beyond the coordinates' range.
  bool pointOf(int step, long distance, const Position& position, Point& point) const;

  long minDistance() const { return distance_min_; }
  long maxDistance() const { return distance_max_; }
  // The last step the parameters measure.
  int lastStep() const { return last_step_; }
  // The same directions for every step: a table of them serves both.
  bool sameDirections(const ScanGeometry& other) const {
    return resolution_ == other.resolution_ && front_ == other.front_;
  }

 private:
  long distance_min_ = 0;
  long distance_max_ = 0;
  int resolution_ = 0;
  int front_ = 0;
  int last_step_ = 0;
};

}  // namespace lumo
