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
  // 0 draws every frame alike, as the player does. Above 0 the newest frame stands out of a
  // longer history: only its points get rays, and the points of older frames are drawn in
  // lighter reds the older they are, the lightest at fade_msec behind the newest [ms].
  int fade_msec = 0;
  int width = 100;  // of the picture
  int height = 100;
  QColor clear_color = Qt::white;
};
