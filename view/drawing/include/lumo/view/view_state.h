#pragma once

#include <QColor>

// What the scan view draws of each frame, as DaxDrawWidget::setDrawMode takes it.
enum DrawMode : int {
  kPointsOnly = 0,
  kRaysAndPoints = 1,  // rays from the sensor to every point as well
};

// What the scan view's picture depends on besides its frames: where the view looks, how far
// it is zoomed, how large it is and what it draws. Plane lengths are millimetres, view
// lengths pixels.
struct ViewState {
  double view_x = 0.0;  // the plane point (-view_x, -view_y) shows at the centre
  double view_y = 0.0;
  double zoom_ratio = 20.0;        // mm per pixel; finite and positive
  int draw_mode = kRaysAndPoints;  // a DrawMode
  int width = 100;                 // of the picture
  int height = 100;
  QColor clear_color = Qt::white;
};
