// Scans into the view: the history's own rules, with no repaint.

#include "dax_draw_widget_p.h"

// Passes scans and points on to the history that paintGL draws from, so a new frame shows only at
// the next paint and a rejected one goes unreported.
void DaxDrawWidget::captureScan(lumo::RangeSensor* sensor) { pimpl_->history_.captureScan(sensor); }

void DaxDrawWidget::addScan(const std::vector<long>& readings, const lumo::RangeSensor* sensor,
                            int timestamp) {
  pimpl_->history_.addScan(readings, sensor, timestamp);
}

void DaxDrawWidget::addPoints(std::vector<lumo::Point>& points, int timestamp) {
  pimpl_->history_.addPoints(points, timestamp);
}

void DaxDrawWidget::clear() {
  pimpl_->history_.clear();
  redraw(-1);
}

const std::deque<ScanFrame>& DaxDrawWidget::history() const { return pimpl_->history_.frames(); }

// Takes effect with the next frame added: shortening the window drops nothing by itself.
void DaxDrawWidget::setHistoryMsec(int msec) { pimpl_->history_.setHistoryMsec(msec); }
