#pragma once

// A synthetic scene for a simulated sensor: the walls of a rectangular room and a round
// object that moves a little from one scan to the next. Distances come from exact ray
// casting, so a test can compute what any scan must hold.

#include <vector>

#include <lumo/protocol/sensor_parameter.h>

namespace rimo_scene {

// Millimetres. The room spans [0, width] x [0, depth]; the sensor stands at (x, y) and
// looks along +x; steps turn counter-clockwise.
struct Room {
  double width = 7000;
  double depth = 5000;
  double sensor_x = 3000;
  double sensor_y = 2000;
  double object_radius = 150;
  // The object swings across the sensor's front on the line x = sensor_x + object_ahead,
  // crossing straight ahead at scans 0, half a period, one period, ...
  double object_ahead = 1500;
  double object_swing = 1200;
  int object_period = 50;  // scans
};

class Scene {
 public:
  explicit Scene(const lumo::SensorParameter& parameter, const Room& room = Room());

  // The distance that step `step` of scan number `scan` measures [mm].
  long distance(int step, int scan) const;
  // Scan number `scan`, indexed by step from 0 to areaMax: 0 before areaMin, the distances
  // from areaMin on.
  std::vector<long> scan(int scan) const;
  // Where the object's centre is in scan number `scan` [mm].
  double objectY(int scan) const;

  const lumo::SensorParameter& parameter() const { return parameter_; }
  const Room& room() const { return room_; }

 private:
  lumo::SensorParameter parameter_;
  Room room_;
};

}  // namespace rimo_scene
