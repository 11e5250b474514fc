#pragma once

#include <memory>
#include <string>
#include <vector>

#include <lumo/geometry/coordinate.h>
#include <lumo/protocol/receive_result.h>
#include <lumo/protocol/sensor_parameter.h>
#include <lumo/sensor/range_sensor.h>
#include <lumo/sensor/scan_geometry.h>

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
//
// Threads: beside the controller's own capture thread (continuous mode), its operations may
// be called from any thread. Each holds the controller's lock for its whole run, so calls
// from two threads take turns: a capture asked for on one thread while another connects
// waits until the connect has finished, then runs as it would after it; none of them fails
// or breaks for being called meanwhile. A call may wait as long as the one before it talks
// to the sensor (seconds, for a connect to a silent line). Only the queries of the
// parameters in force (minDistance, maxDistance, maxScanLines, scanMsec, index2rad,
// rad2index), which the conversion of a scan asks once per reading, take no lock: they read
// atomic values, and during a change of the parameters on another thread a call may see a
// mixture of the old and the new. what() copies nothing: its text stays valid until three
// more operations have failed, on any thread. The frame operations inherited from
// Coordinate are not guarded: one thread at a time. Destroying the controller while another
// thread still calls it is the caller's to prevent.
class DaxCtrl : public Coordinate, public RangeSensor {
 public:
  DaxCtrl();
  // Stops a running continuous capture first (laser off, then waits for the thread).
  ~DaxCtrl() override;
  DaxCtrl(const DaxCtrl&) = delete;
  DaxCtrl& operator=(const DaxCtrl&) = delete;

  const char* what() const override;
  // Finds the sensor and reads its parameters; fails on parameters no sensor sends (see
  // loadParameter), keeping the ones in force.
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

  // The geometry of the parameters in force: index2rad is its angleOf, the distance limits
  // its limits. Conversions of whole scans read its shared table of directions.
  ScanGeometry scanGeometry() const;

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
  // Reads the parameters again; parameters no sensor sends (a resolution of 0, limits that
  // cross, steps beyond a turn, negative values) are refused, as by connect, and the ones
  // in force stay.
  bool loadParameter();
  // Takes the parameters as they are, unchecked.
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
