// The scan view as a widget: construction, view settings, zoom, pan and the pointer read-out.

#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dax_draw_widget_p.h"

using lumo_view::truncateTo;

namespace {
constexpr double kInitialZoomRatio = 20.0;
constexpr double kMinZoomRatio = 0.05;
constexpr double kMaxZoomRatio = 500.0;
constexpr double kZoomPerStep = 1.1;
}  // namespace

DaxDrawWidget::DaxDrawWidget(QWidget* parent)
    : QGLWidget(parent, nullptr, Qt::WindowFlags()), pimpl_(new pImpl(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(100, 100);
  // The pointer read-out follows the mouse also while no button is held.
  setMouseTracking(true);
}

DaxDrawWidget::~DaxDrawWidget() = default;

void DaxDrawWidget::redraw(int /*timestamp*/) {
  // Every frame of the history is drawn whatever time is named, so the argument only
  // documents the caller's intent.
  updateGL();
}

double DaxDrawWidget::zoomRatio() const { return pimpl_->zoom_ratio_; }

void DaxDrawWidget::setZoomRatio(double mm_per_pixel) {
  // The renderer divides by the ratio: a zero, negative or non-finite one would give an
  // infinite or mirrored picture, so it is refused and the view stays as it is.
  if (!std::isfinite(mm_per_pixel) || mm_per_pixel <= 0.0) return;
  pimpl_->zoom_ratio_ = mm_per_pixel;
  redraw(-1);
}

void DaxDrawWidget::zoomBySteps(int steps) {
  double ratio = pimpl_->zoom_ratio_ * std::pow(kZoomPerStep, steps);
  if (ratio > kMaxZoomRatio) {
    ratio = kMaxZoomRatio;
  } else if (ratio < kMinZoomRatio) {
    ratio = kMinZoomRatio;
  }
  setZoomRatio(ratio);
}

void DaxDrawWidget::resetView() {
  pimpl_->view_x_ = 0.0;
  pimpl_->view_y_ = 0.0;
  pimpl_->zoom_ratio_ = kInitialZoomRatio;
  redraw(-1);
}

void DaxDrawWidget::setDrawMode(int mode) { pimpl_->draw_mode_ = mode; }

void DaxDrawWidget::setHistoryMsec(int msec) { pimpl_->history_msec_ = msec; }

void DaxDrawWidget::setViewOffset(const lumo::Point& offset) {
  pimpl_->view_x_ = offset.x;
  pimpl_->view_y_ = offset.y;
}

lumo::Point DaxDrawWidget::viewOffset() const {
  return lumo::Point(truncateTo<int32_t>(pimpl_->view_x_), truncateTo<int32_t>(pimpl_->view_y_));
}

// Painting works in the framebuffer's pixels, which resizeGL reports: on a screen that
// scales the widget, a pointer position is scaled the same way before it meets the
// view's sizes and its millimetres per pixel.
QPoint DaxDrawWidget::framebufferPosition(const QMouseEvent* event) const {
  const qreal ratio = devicePixelRatioF();
  return QPoint(static_cast<int>(event->x() * ratio), static_cast<int>(event->y() * ratio));
}

void DaxDrawWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = framebufferPosition(event);
  pimpl_->dragging_ = true;
  pimpl_->drag_x_ = at.x();
  pimpl_->drag_y_ = at.y();
}

void DaxDrawWidget::mouseReleaseEvent(QMouseEvent* /*event*/) {
  pimpl_->dragging_ = false;
  redraw(-1);
}

void DaxDrawWidget::mouseMoveEvent(QMouseEvent* event) {
  pImpl& p = *pimpl_;
  const QPoint at = framebufferPosition(event);
  const int x = at.x();
  const int y = at.y();
  if (p.dragging_) {
    // Screen y grows downward, plane y upward. The moved picture shows from the next
    // paint on (the release, or the next scan during playback).
    p.view_x_ += (x - p.drag_x_) * p.zoom_ratio_;
    p.view_y_ -= (y - p.drag_y_) * p.zoom_ratio_;
    p.drag_x_ = x;
    p.drag_y_ = y;
  }
  // While a button is held Qt keeps delivering moves from outside the widget.
  if (x >= 0 && x < p.width_ && y >= 0 && y < p.height_) {
    const long x_mm = truncateTo<long>((x - p.width_ / 2) * p.zoom_ratio_ - p.view_x_);
    const long y_mm = truncateTo<long>((p.height_ / 2 - y) * p.zoom_ratio_ - p.view_y_);
    emit position(true, x_mm, y_mm);
  } else {
    emit position(false, -1, -1);
  }
}

void DaxDrawWidget::wheelEvent(QWheelEvent* event) {
  // Qt reports eighths of a degree; one step per 15 degrees, truncated toward zero, so a
  // fine-resolution wheel's small deltas repaint without zooming. The orientation is not
  // looked at: the delta is the larger of the two, as the toolkit's single wheel delta
  // always was, so a horizontal wheel or a mostly sideways swipe zooms as well.
  const QPoint angle = event->angleDelta();
  const int delta = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
  const int steps = (delta / 8) / 15;
  event->accept();
  zoomBySteps(steps);
}
