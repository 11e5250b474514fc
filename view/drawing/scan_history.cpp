// Scans into the view's history: conversion to points and the time-limited window of frames.

#include <lumo/view/scan_history.h>

#include <algorithm>
#include <utility>

#include <lumo/geometry/position.h>
#include <lumo/sensor/convert_to_points.h>
#include <lumo/sensor/range_sensor.h>

struct ScanHistory::pImpl {
  int history_msec_ = 0;
  std::deque<ScanFrame> frames_;  // oldest at the front
  // The sensor sits at the origin with its front (scan angle 0) pointing up the screen.
  lumo::Position sensor_position_{0, 0, lumo::deg(90)};

  bool append(std::vector<lumo::Point>& points, int timestamp);
};

// Drops the frames that fell out of the window, then keeps points as the newest frame.
bool ScanHistory::pImpl::append(std::vector<lumo::Point>& points, int timestamp) {
  if (points.empty()) return false;
  // A time stamp below the newest kept one means the sensor's counter wrapped or the sensor
  // restarted. The window rule below would then drop nothing until the time stamps caught
  // up again, so the history starts afresh instead of growing without bound.
  if (!frames_.empty() && timestamp < frames_.back().timestamp) frames_.clear();
  // In 64 bits: an early time stamp minus a long window must not overflow.
  const long long cutoff = static_cast<long long>(timestamp) - history_msec_;
  const auto first_kept =
      std::find_if(frames_.begin(), frames_.end(),
                   [cutoff](const ScanFrame& frame) { return frame.timestamp > cutoff; });
  frames_.erase(frames_.begin(), first_kept);
  frames_.push_back(ScanFrame{std::move(points), timestamp});
  points.clear();
  return true;
}

ScanHistory::ScanHistory() : pimpl_(std::make_unique<pImpl>()) {}
ScanHistory::~ScanHistory() = default;
ScanHistory::ScanHistory(ScanHistory&&) noexcept = default;
ScanHistory& ScanHistory::operator=(ScanHistory&&) noexcept = default;

bool ScanHistory::captureScan(lumo::RangeSensor* sensor) {
  if (sensor == nullptr) return false;
  std::vector<long> data;
  long timestamp = 0;
  if (sensor->capture(data, &timestamp) <= 0) return false;
  return addScan(data, sensor, static_cast<int>(timestamp));
}

bool ScanHistory::addScan(const std::vector<long>& data, const lumo::RangeSensor* sensor,
                          int timestamp) {
  if (sensor == nullptr) return false;
  std::vector<lumo::Point> points;
  lumo::convertToPoints(points, sensor, data, pimpl_->sensor_position_);
  return pimpl_->append(points, timestamp);
}

bool ScanHistory::addPoints(std::vector<lumo::Point>& points, int timestamp) {
  return pimpl_->append(points, timestamp);
}

void ScanHistory::clear() { pimpl_->frames_.clear(); }

void ScanHistory::setHistoryMsec(int msec) { pimpl_->history_msec_ = msec; }

int ScanHistory::historyMsec() const { return pimpl_->history_msec_; }

const std::deque<ScanFrame>& ScanHistory::frames() const { return pimpl_->frames_; }
