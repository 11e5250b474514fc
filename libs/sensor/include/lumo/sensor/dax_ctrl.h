#pragma once

#include <memory>
#include <string>
#include <vector>

#include <lumo/geometry/coordinate.h>
#include <lumo/protocol/receive_result.h>
#include <lumo/protocol/sensor_parameter.h>
#include <lumo/sensor/range_sensor.h>

namespace lumo {

// The capture modes of DaxCtrl::setCaptureMode and captureMode, which take and give them as
// int: 0 single shot ("GD"), 1 continuous ("MD"), 2 intensity ("ME").
enum CaptureMode : int {
  kSingleShotCapture = 0,
  kContinuousCapture = 1,
  kIntensityCapture = 2,
};

// The controller of a sensor that speaks RIMO 2.0. Uses the connection it is given, or a
// serial connection of its own when none was given.
class DaxCtrl : public Coordinate, public RangeSensor {
 public:
  DaxCtrl();
  // Stops a running continuous capture first (laser off, then waits for the thread).
  ~DaxCtrl() override;
  DaxCtrl(const DaxCtrl&) = delete;
  DaxCtrl& operator=(const DaxCtrl&) = delete;

  const char* what() const override;
  bool connect(const char* device, long baudrate) override;
  void setConnection(Connection* connection) override;
  Connection* connection() override;
  void disconnect() override;
  bool isConnected() const override;
  long minDistance() const override;
  long maxDistance() const override;
  int maxScanLines() const override;
  int scanMsec() const override;
  int capture(std::vector<long>& data, long* timestamp) override;
  int captureWithIntensity(std::vector<RangeIntensity>& data, long* timestamp) override;
  bool setTimestamp(int ticks) override;
  bool setLaserOutput(bool on) override;
  double index2rad(int index) const override;
  int rad2index(double radian) const override;
  bool scanGeometry(ScanGeometry& geometry) const override;

  void stopCapture();
  // A CaptureMode.
  void setCaptureMode(int mode);
  int captureMode() const;
  void setCaptureRange(int begin_index, int end_index);
  void setCaptureGroupSteps(int steps);
  void setCaptureSkipFrames(int frames);
  void setCaptureTimes(int times);
  void setCaptureBufferSize(int size);
  int remainingCaptureTimes();
  bool loadParameter();
  void setParameter(const SensorParameter& parameter);
  SensorParameter parameter() const;
  bool versionLines(std::vector<std::string>& lines);
  // How the handler read the last range-data response (its result code, the line that
  // failed its checksum, the echo's fields, the values that came): what a caller of
  // capture, which reports only a count, needs to say what went wrong. While the capture
  // thread runs, a report of nothing (result NoReply, no lines).
  RangeReception lastReception() const;

  struct pImpl;

 private:
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace lumo
