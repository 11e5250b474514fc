#pragma once

// Private state of DaxDrawWidget, shared by its widget, intake and paint sources.

#include <QColor>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

#include "geometry/point.h"
#include "geometry/position.h"
#include "view/dax_draw_widget.h"
#include "view/scan_frame.h"

struct DaxDrawWidget::pImpl {
  // Plane lengths are millimetres, widget lengths pixels.
  DaxDrawWidget* widget_;
  double view_x_ = 0.0;  // the plane point (-view_x_, -view_y_) shows at the centre
  double view_y_ = 0.0;
  double zoom_ratio_ = 20.0;  // mm per pixel, always finite and positive
  int draw_mode_ = 1;         // 1: rays as well as points
  int history_msec_ = 0;
  std::deque<ScanFrame> history_;  // oldest at the front
  int width_ = 100;                // as last given to resizeGL
  int height_ = 100;
  QColor clear_color_ = Qt::white;
  // The sensor sits at the origin with its front (scan angle 0) pointing up the screen.
  lumo::Position sensor_position_{0, 0, lumo::deg(90)};
  int drag_x_ = 0;  // pointer at the last press or drag step
  int drag_y_ = 0;
  bool dragging_ = false;

  explicit pImpl(DaxDrawWidget* widget) : widget_(widget) {}

  // Appends points as the newest frame after dropping the frames that fell out of the
  // history window; points is left empty. An empty points changes nothing.
  void appendFrame(std::vector<lumo::Point>& points, int timestamp);

  void paint() const;
};

namespace lumo_view {

// value truncated toward zero, saturated to the range of Integer (NaN gives 0), so that a
// far pan or an extreme zoom cannot overflow the conversion.
template <typename Integer>
Integer truncateTo(double value) {
  constexpr double kLowest = static_cast<double>(std::numeric_limits<Integer>::lowest());
  constexpr double kMax = static_cast<double>(std::numeric_limits<Integer>::max());
  if (std::isnan(value)) return 0;
  if (value <= kLowest) return std::numeric_limits<Integer>::lowest();
  if (value >= kMax) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(value);
}

}  // namespace lumo_view
