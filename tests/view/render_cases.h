#pragma once

// Named views of the synthetic room, for pictures drawn by the widget and by the offscreen
// renderer from the same state: the offscreen tests and the display-free probe program
// share them.

#include <cmath>
#include <ostream>
#include <string>

#include <lumo/geometry/point.h>
#include <lumo/view/view_state.h>
#include "encoder/rimo_encoder.h"
#include "fake_range_sensor.h"
#include "scene/scene.h"

struct RenderCase {
  const char* name;
  int width, height;  // [pixels]
  double zoom;        // [mm per pixel]
  int offset_x;       // the view offset [mm]
  int offset_y;
  int draw_mode;
  int scans;  // consecutive scans of the room, 100 ms apart
  int history_msec;
  int fade_msec = 0;  // 0 as the player draws
};

// The room spans about x -3000 .. 2000 and y -3000 .. 4000 mm around the sensor; its round
// object swings across y = 1500 mm.
inline const RenderCase kRenderCases[] = {
    {"StartView", 300, 200, 20, 0, 0, 1, 1, 0},
    {"PannedPointsOnly", 320, 240, 10, -500, -2500, 0, 1, 0},
    {"ZoomedInHistory", 400, 300, 2, 0, -1500, 1, 6, 500},
    {"ZoomedOutWideHistory", 640, 200, 40, 500, -300, 1, 3, 1000},
    {"FarInOnAWall", 200, 200, 0.25, -2000, 0, 1, 1, 0},
    {"PlayerSizeNoRays", 800, 600, 20, 0, 0, 0, 1, 0},
    {"FadedHistory", 400, 300, 5, 0, -1500, 1, 8, 700, 700},
};

inline void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

inline const RenderCase* findRenderCase(const std::string& name) {
  for (const RenderCase& c : kRenderCases) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

inline ViewState viewStateOf(const RenderCase& c) {
  ViewState state;
  state.width = c.width;
  state.height = c.height;
  state.zoom_ratio = c.zoom;
  state.view_x = c.offset_x;
  state.view_y = c.offset_y;
  state.draw_mode = c.draw_mode;
  state.fade_msec = c.fade_msec;
  return state;
}

// The player's sensor (1024 steps per turn, facing step 384) scanning the room.
class RoomScans {
 public:
  RoomScans() : scene_(rimo_encoder::defaultParameter()) {
    const lumo::SensorParameter& p = scene_.parameter();
    sensor_.min_distance = p.distanceMin;
    sensor_.max_distance = p.distanceMax;
    sensor_.direction = [p](int step) {
      return (step - p.areaFront) * 2 * M_PI / p.areaResolution;
    };
  }

  // Scans 0 .. count - 1 at time stamps 0, 100, ... into a DaxDrawWidget or a ScanHistory,
  // both through addScan.
  template <typename Target>
  void feed(Target& target, int count) {
    for (int i = 0; i < count; ++i) target.addScan(scene_.scan(i), &sensor_, i * 100);
  }

 private:
  rimo_scene::Scene scene_;
  FakeRangeSensor sensor_;
};
