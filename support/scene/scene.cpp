/*
 * Each step becomes a unit ray from the sensor, measured against the walls and the object, and the
 * nearer hit counts. Calls change no state, so a scan number gives the same distances in any
 * order.
 */
#include "scene/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <lumo/geometry/angle.h>

namespace rimo_scene {

namespace {

using lumo::kTwoPi;
constexpr double kNoHit = std::numeric_limits<double>::infinity();

// How far along the ray (dx, dy) from (x, y) the room's walls are.
double wallDistance(const Room& room, double x, double y, double dx, double dy) {
  double nearest = kNoHit;
  auto consider = [&nearest](double t) {
    if (t > 0 && t < nearest) nearest = t;
  };
  // Only walls the ray heads towards are tried, which also avoids dividing by zero on a ray
  // parallel to an axis.
  if (dx > 0) consider((room.width - x) / dx);
  if (dx < 0) consider(-x / dx);
  if (dy > 0) consider((room.depth - y) / dy);
  if (dy < 0) consider(-y / dy);
  return nearest;
}

// How far along the unit ray (dx, dy) from the origin the circle's near side is.
double circleDistance(double cx, double cy, double radius, double dx, double dy) {
  const double along = cx * dx + cy * dy;
  if (along <= 0) return kNoHit;
  // Squared distance of the centre from the ray, by Pythagoras; this holds only for a unit
  // direction.
  const double off2 = cx * cx + cy * cy - along * along;
  const double r2 = radius * radius;
  if (off2 > r2) return kNoHit;
  return along - std::sqrt(r2 - off2);
}

}  // namespace

Scene::Scene(const lumo::SensorParameter& parameter, const Room& room)
    : parameter_(parameter), room_(room) {}

double Scene::objectY(int scan) const {
  // The remainder repeats the swing: with a period of 50, scan 60 stands where scan 10 did.
  const double phase = kTwoPi * (scan % room_.object_period) / room_.object_period;
  return room_.sensor_y + room_.object_swing * std::sin(phase);
}

long Scene::distance(int step, int scan) const {
  if (parameter_.areaResolution <= 0) return 0;
  const double angle = (step - parameter_.areaFront) * kTwoPi / parameter_.areaResolution;
  const double dx = std::cos(angle);
  const double dy = std::sin(angle);
  const double wall = wallDistance(room_, room_.sensor_x, room_.sensor_y, dx, dy);
  // The centre is passed relative to the sensor. With the default room, scan 0 straight ahead
  // gives 1500 - 150 = 1350, before the wall at 4000.
  const double object = circleDistance(room_.object_ahead, objectY(scan) - room_.sensor_y,
                                       room_.object_radius, dx, dy);
  const double nearest = std::fmin(wall, object);
  return std::isfinite(nearest) ? std::lround(nearest) : 0;
}

std::vector<long> Scene::scan(int scan) const {
  if (parameter_.areaMax < 0) return {};
  std::vector<long> distances(parameter_.areaMax + 1, 0);
  // A negative areaMin starts at index 0; steps before areaMin keep their 0.
  for (int step = std::max(parameter_.areaMin, 0); step <= parameter_.areaMax; ++step) {
    distances[step] = distance(step, scan);
  }
  return distances;
}

}  // namespace rimo_scene
