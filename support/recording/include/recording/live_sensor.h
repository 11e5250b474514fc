#pragma once

// A sensor on a serial port, wired for recording: the controller talks through a
// ResponseTap on its serial connection, and the tap hands every response to a LogRecorder,
// which writes them only while a recording runs. The programs that record and watch a
// sensor build on this, so that both write the same logs.

#include <memory>
#include <string>

#include <lumo/sensor/dax_ctrl.h>
#include "recording/log_recorder.h"

namespace rimo_recording {

class LiveSensor {
 public:
  LiveSensor();
  // Ends as end() does.
  ~LiveSensor();
  LiveSensor(const LiveSensor&) = delete;
  LiveSensor& operator=(const LiveSensor&) = delete;

  // Opens the device, finds the rate the sensor answers at, sets the one asked for and reads
  // the parameters: a few seconds at most, up to ten while no rate answers. False with the
  // reason in what().
  bool connect(const std::string& device, long baudrate);
  const char* what() const;

  lumo::DaxCtrl& sensor();
  LogRecorder& recorder();

  // Whether no complete response came for this long: a sensor that vanished (a pulled
  // cable, a closed pseudo-terminal) or stopped answering.
  bool silentFor(long msec) const;
  // Why the line went quiet when it knows (e.g. "device hung up."); empty otherwise.
  std::string lineProblem() const;

  // Stops a stream and switches the laser off, the port kept open for what comes next;
  // bounded, also when the sensor has gone. The recorder is left as it is.
  void quiet();
  // Stops a stream, switches the laser off and closes the port; bounded, also when the
  // sensor has gone. The recorder is left as it is.
  void end();

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace rimo_recording
