#pragma once

#include <deque>
#include <memory>
#include <vector>

#include <lumo/geometry/point.h>
#include <lumo/view/scan_frame.h>

namespace lumo {
class RangeSensor;
}

// The scan view's recent scans as frames of points in the view plane, oldest first. A scan's
// readings are placed with the sensor at the origin and its front (scan angle 0) along +y,
// up the picture. A new frame drops the frames at or before its time stamp minus the history
// window; a time stamp below the newest kept one (a wrapped counter, a restarted sensor)
// starts the history afresh.
class ScanHistory {
 public:
  ScanHistory();
  ~ScanHistory();
  ScanHistory(ScanHistory&&) noexcept;
  ScanHistory& operator=(ScanHistory&&) noexcept;

  // Fetches one scan from the sensor and keeps it as the newest frame. False when the
  // sensor had no new scan or none of its readings lies within the sensor's distance limits.
  bool captureScan(lumo::RangeSensor* sensor);
  // The same for a scan at hand: data as capture returns it, one reading per step [mm].
  bool addScan(const std::vector<long>& data, const lumo::RangeSensor* sensor, int timestamp);
  // Ready-made points as the newest frame; points is left empty. False when it was empty.
  bool addPoints(std::vector<lumo::Point>& points, int timestamp);
  void clear();

  // How far back from the newest frame's time stamp older frames stay [ms]; 0 keeps only
  // the newest frame.
  void setHistoryMsec(int msec);
  int historyMsec() const;

  const std::deque<ScanFrame>& frames() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};
