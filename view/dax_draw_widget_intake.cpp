// Scans into the view: conversion to points and the time-limited history of frames.

#include <algorithm>
#include <utility>

#include "dax_draw_widget_p.h"
#include "sensor/convert_to_points.h"
#include "sensor/range_sensor.h"

void DaxDrawWidget::pImpl::appendFrame(std::vector<lumo::Point>& points, int timestamp) {
  if (points.empty()) return;
  // A time stamp below the newest kept one means the sensor's counter wrapped or the sensor
  // restarted. The window rule below would then drop nothing until the time stamps caught
  // up again, so the history starts afresh instead of growing without bound.
  if (!history_.empty() && timestamp < history_.back().timestamp) history_.clear();
  // In 64 bits: an early time stamp minus a long window must not overflow.
  const long long cutoff = static_cast<long long>(timestamp) - history_msec_;
  const auto first_kept =
      std::find_if(history_.begin(), history_.end(),
                   [cutoff](const ScanFrame& frame) { return frame.timestamp > cutoff; });
  history_.erase(history_.begin(), first_kept);
  history_.push_back(ScanFrame{std::move(points), timestamp});
  points.clear();
}

void DaxDrawWidget::captureScan(lumo::RangeSensor* sensor) {
  if (sensor == nullptr) return;
  std::vector<long> data;
  long timestamp = 0;
  if (sensor->capture(data, &timestamp) <= 0) return;
  addScan(data, sensor, static_cast<int>(timestamp));
}

void DaxDrawWidget::addScan(const std::vector<long>& data, const lumo::RangeSensor* sensor,
                            int timestamp) {
  if (sensor == nullptr) return;
  std::vector<lumo::Point> points;
  lumo::convertToPoints(points, sensor, data, pimpl_->sensor_position_);
  pimpl_->appendFrame(points, timestamp);
}

void DaxDrawWidget::addPoints(std::vector<lumo::Point>& points, int timestamp) {
  pimpl_->appendFrame(points, timestamp);
}

void DaxDrawWidget::clear() {
  pimpl_->history_.clear();
  redraw(-1);
}

const std::deque<ScanFrame>& DaxDrawWidget::history() const { return pimpl_->history_; }
