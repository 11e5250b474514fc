// The scan view as a widget: construction, view settings, zoom, pan and the pointer read-out.

#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <lumo/geometry/truncate.h>
#include "dax_draw_widget_p.h"

using lumo::truncateTo;

namespace {
constexpr double kMinZoomRatio = 0.05;
constexpr double kMaxZoomRatio = 500.0;
constexpr double kZoomPerStep = 1.1;
}  // namespace

DaxDrawWidget::DaxDrawWidget(QWidget* parent)
    : GLViewWidget(parent), pimpl_(std::make_unique<pImpl>()) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(100, 100);
  // The pointer read-out follows the mouse also while no button is held.
  setMouseTracking(true);
}

DaxDrawWidget::~DaxDrawWidget() = default;

void DaxDrawWidget::redraw(int /*timestamp*/) {
  // Every frame of the history is drawn whatever time is named, so the argument only
  // documents the caller's intent.
  paintNow();
}

double DaxDrawWidget::zoomRatio() const { return pimpl_->view_.zoom_ratio; }

void DaxDrawWidget::setZoomRatio(double mm_per_pixel) {
  // The renderer divides by the ratio: a zero, negative or non-finite one would give an
  // infinite or mirrored picture, so it is refused and the view stays as it is.
  if (!std::isfinite(mm_per_pixel) || mm_per_pixel <= 0.0) return;
  pimpl_->view_.zoom_ratio = mm_per_pixel;
  redraw(-1);
}

void DaxDrawWidget::zoomBySteps(int steps) {
  double ratio = pimpl_->view_.zoom_ratio * std::pow(kZoomPerStep, steps);
  if (ratio > kMaxZoomRatio) {
    ratio = kMaxZoomRatio;
  } else if (ratio < kMinZoomRatio) {
    ratio = kMinZoomRatio;
  }
  setZoomRatio(ratio);
}

void DaxDrawWidget::resetView() {
  // Back to where a new view starts.
  const ViewState start;
  pimpl_->view_.view_x = start.view_x;
  pimpl_->view_.view_y = start.view_y;
  pimpl_->view_.zoom_ratio = start.zoom_ratio;
  redraw(-1);
}

void DaxDrawWidget::setDrawMode(int mode) { pimpl_->view_.draw_mode = mode; }

void DaxDrawWidget::setFadeMsec(int msec) { pimpl_->view_.fade_msec = msec; }

void DaxDrawWidget::setViewOffset(const lumo::Point& offset) {
  pimpl_->view_.view_x = offset.x;
  pimpl_->view_.view_y = offset.y;
}

lumo::Point DaxDrawWidget::viewOffset() const {
  return lumo::Point{truncateTo<int32_t>(pimpl_->view_.view_x),
                     truncateTo<int32_t>(pimpl_->view_.view_y)};
}

// Painting works in the framebuffer's pixels: on a screen that scales the widget, a
// pointer position is scaled the same way before it meets the view's sizes and its
// millimetres per pixel.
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
  ViewState& v = p.view_;
  const QPoint at = framebufferPosition(event);
  const int x = at.x();
  const int y = at.y();
  if (p.dragging_) {
    // Screen y grows downward, plane y upward. The moved picture shows from the next
    // paint on (the release, or the next scan during playback).
    v.view_x += (x - p.drag_x_) * v.zoom_ratio;
    v.view_y -= (y - p.drag_y_) * v.zoom_ratio;
    p.drag_x_ = x;
    p.drag_y_ = y;
  }
  // While a button is held Qt keeps delivering moves from outside the widget.
  if (x >= 0 && x < v.width && y >= 0 && y < v.height) {
    const long x_mm = truncateTo<long>((x - v.width / 2) * v.zoom_ratio - v.view_x);
    const long y_mm = truncateTo<long>((v.height / 2 - y) * v.zoom_ratio - v.view_y);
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
