#pragma once

// A simulated sensor on a pseudo-terminal: a serial connection opens devicePath() and finds
// a RIMO 2.0 sensor there. It answers only while the line's rate, as the connection set it,
// equals its own, so rate detection works as on a real line; at any other rate it stays
// silent. Runs on a thread of its own from start() to stop().

#include <memory>
#include <string>
#include <vector>

#include "sensor_model.h"
#include "status/status.h"

namespace rimo_sim {

class PtySensor {
 public:
  explicit PtySensor(const SensorConfig& config = SensorConfig());
  ~PtySensor();  // stops
  PtySensor(const PtySensor&) = delete;
  PtySensor& operator=(const PtySensor&) = delete;

  // Opens the pseudo-terminal and starts answering: ok, or a problem that says why not.
  rimo_status::Status start();
  // Closes the pseudo-terminal: the sensor vanishes, and a connection on it hangs up.
  void stop();

  // Bytes that appear on the line as they are, after whatever the sensor is sending, as
  // noise or a late answer would, at any line rate. Returns once they are on the line.
  void inject(const std::string& bytes);
  // Keeps the line talking: the bytes again every period ms, from now until babble("", 0)
  // or stop(), at any line rate.
  void babble(const std::string& bytes, int period_msec);
  // Stray lines, damaged scans and line ends on the scans from now on (sensor_model.h).
  void setFaults(const LineFaults& faults);
  // The sensor starts again at another rate, as after its power came back.
  void restart(long baudrate);
  // A silent sensor neither answers nor streams, as one without power behind a cable that
  // stays plugged in; the scans a stream would have sent meanwhile are not sent later.
  void setSilent(bool silent);

  // Bytes the sensor has put on the line that the other end has not read yet; 0 once a
  // connection has taken in everything sent. Bytes just written take a moment (the
  // terminal driver's own hand-over) to be counted.
  int unreadBytes() const;

  // The slave's path, e.g. "/dev/pts/3"; empty before start.
  const std::string& devicePath() const;

  // The sensor's state, safe to read while it runs.
  long baudrate() const;
  bool laserOn() const;
  bool streaming() const;
  bool timestampMode() const;
  bool oldProtocol() const;
  int scansSent() const;
  std::vector<std::string> commands() const;
  lumo::SensorParameter parameter() const;
  // Scene scan number n is what the n-th scan sent showed.
  std::vector<long> sceneScan(int n) const;
  // The time stamp the n-th scan went out with (from 0); -1 for one not sent, or sent
  // before the newest 10000.
  long scanTimestamp(int n) const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace rimo_sim
