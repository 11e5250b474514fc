#pragma once

// What render draws with: the scan view's history of frames and its own drawing code, which
// need the toolkit's GUI and OpenGL libraries. Those are linked into a module of their own,
// rimo-log-render.so, built with the GUI, installed with rimo-log and loaded only for
// render (tool_module.h): the other subcommands start without mapping some thirty
// libraries. The module takes plain values and needs nothing of the program: the program
// walks the log, places each scan's points as the view does, names and writes the files.

#include <memory>
#include <string>
#include <vector>

#include <lumo/geometry/point.h>
#include "status/status.h"

namespace rimo_log {

// How the pictures look.
struct PictureLook {
  int history_ms = 0;  // the frames of the last history_ms milliseconds, as the view keeps
  int width = 800;     // [pixels]
  int height = 600;
  double zoom = 20.0;  // millimetres per pixel
  bool rays = true;    // rays from the sensor to every point, as the player draws them
};

// One drawn picture.
class Picture {
 public:
  virtual ~Picture() = default;
  // The picture as the bytes of a PNG file into png; false when it cannot be made one.
  // Several pictures may be made into PNG at once, each on one thread.
  virtual bool png(std::string& bytes) const = 0;
};

class ScanPainter {
 public:
  virtual ~ScanPainter() = default;
  // A scan's points in the view's frame (kViewSensorPosition) as the newest frame, at
  // time_ms on the log's clock, as the view's history keeps them; points is emptied. No
  // points, no frame.
  virtual void add(std::vector<lumo::Point>& points, int time_ms) = 0;
  // The view's picture of the frames kept; null when it cannot be drawn, what() says why.
  virtual std::unique_ptr<Picture> draw() = 0;
  virtual std::string what() const = 0;
};

// The module's one entry point: a new painter, which the caller owns.
extern "C" ScanPainter* rimo_log_new_scan_painter(const PictureLook& look);
using NewScanPainter = ScanPainter* (*)(const PictureLook& look);

// A painter from the module into painter: ok, or a usage error that says why when this
// build or this machine has none.
rimo_status::Status loadScanPainter(const PictureLook& look, std::unique_ptr<ScanPainter>& painter);

}  // namespace rimo_log
