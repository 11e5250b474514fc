#pragma once

#include <vector>

#include <lumo/geometry/point.h>

// One scan of the view's history: its points in the view plane [mm] and its time stamp.
struct ScanFrame {
  std::vector<lumo::Point> points;  // never empty
  int timestamp = 0;                // [ms]
};
