#pragma once

// A scripted lumo::RangeSensor for the view's tests: it hands out queued scans, answers
// the geometry queries from plain fields and logs every call the view makes.

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <lumo/sensor/range_sensor.h>

class FakeRangeSensor : public lumo::RangeSensor {
 public:
  struct Scan {
    int result = 0;  // what capture returns
    std::vector<long> data;
    long timestamp = 0;
  };

  long min_distance = 20;
  long max_distance = 5600;
  // Direction of each step; by default step i points i degrees counter-clockwise.
  std::function<double(int)> direction = [](int index) { return index * M_PI / 180.0; };
  std::deque<Scan> scans;  // capture hands these out in order, then returns 0

  // The calls in order: "capture", "minDistance", "maxDistance", "index2rad(3)", ...
  mutable std::vector<std::string> calls;
  // What capture found in its arguments: the view must pass an empty vector and 0.
  std::vector<std::size_t> data_sizes_seen;
  std::vector<long> timestamps_seen;

  void queueScan(std::vector<long> data, long timestamp) {
    const int count = static_cast<int>(data.size());
    scans.push_back(Scan{count, std::move(data), timestamp});
  }

  const char* what() const override { return "no error."; }
  bool connect(const char*, long) override { return true; }
  void setConnection(lumo::Connection*) override {}
  lumo::Connection* connection() override { return nullptr; }
  void disconnect() override {}
  bool isConnected() const override { return true; }
  long minDistance() const override {
    calls.push_back("minDistance");
    return min_distance;
  }
  long maxDistance() const override {
    calls.push_back("maxDistance");
    return max_distance;
  }
  int maxScanLines() const override { return 726; }
  int scanMsec() const override { return 100; }
  int capture(std::vector<long>& data, long* timestamp) override {
    calls.push_back("capture");
    data_sizes_seen.push_back(data.size());
    timestamps_seen.push_back(timestamp != nullptr ? *timestamp : -12345);
    if (scans.empty()) return 0;
    Scan scan = std::move(scans.front());
    scans.pop_front();
    data = std::move(scan.data);
    if (timestamp != nullptr) *timestamp = scan.timestamp;
    return scan.result;
  }
  int captureWithIntensity(std::vector<lumo::RangeIntensity>&, long*) override { return -1; }
  bool setTimestamp(int) override { return true; }
  bool setLaserOutput(bool) override { return true; }
  double index2rad(int index) const override {
    calls.push_back("index2rad(" + std::to_string(index) + ")");
    return direction(index);
  }
  int rad2index(double) const override { return 0; }
};
