#pragma once

#include <vector>

namespace lumo {

class Connection;

// One step of a scan that carries intensities as well as distances.
struct RangeIntensity {
  long distance = 0;   // [mm]
  long intensity = 0;  // as the sensor reports it
};

// A two-dimensional scanning range sensor. A scan is a vector of distances in millimetres
// indexed by scan step (steps before the first requested one hold 0; a grouped value is
// repeated for every step of its group) and a time stamp in milliseconds.
class RangeSensor {
 public:
  virtual ~RangeSensor() = default;

  // Text of the last failure; valid until the next failing operation.
  virtual const char* what() const = 0;
  virtual bool connect(const char* device, long baudrate) = 0;
  // Use this connection (not owned) from the next connect on.
  virtual void setConnection(Connection* connection) = 0;
  virtual Connection* connection() = 0;
  virtual void disconnect() = 0;
  virtual bool isConnected() const = 0;
  virtual long minDistance() const = 0;  // [mm]
  virtual long maxDistance() const = 0;  // [mm]
  virtual int maxScanLines() const = 0;
  virtual int scanMsec() const = 0;
  // One scan into data (replacing it); the entry count, 0 when no scan is available now,
  // negative on failure. timestamp may be null.
  virtual int capture(std::vector<long>& data, long* timestamp) = 0;
  // The same for scans with intensities; -1 where not supported.
  virtual int captureWithIntensity(std::vector<RangeIntensity>& data, long* timestamp) = 0;
  // Synchronises the sensor's time stamps with the caller's clock (ticks: now, in ms).
  virtual bool setTimestamp(int ticks) = 0;
  virtual bool setLaserOutput(bool on) = 0;
  // Direction of a step in radians, 0 straight ahead, counter-clockwise positive.
  virtual double index2rad(int index) const = 0;
  // The step of a direction, clamped to the steps that exist.
  virtual int rad2index(double radian) const = 0;
};

}  // namespace lumo
