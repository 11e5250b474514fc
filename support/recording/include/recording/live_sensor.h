#pragma once

// A sensor on a serial port, wired for recording: the controller talks through a
// ResponseTap on its serial connection, and the tap hands every response to a LogRecorder,
// which writes them only while a recording runs. The programs that record and watch a
// sensor build on this, so that both write the same logs.

#include <cstdint>
#include <memory>
#include <optional>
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

  // Opens the device (a link, such as a udev name under /dev/serial/by-id/, followed to the
  // device it names now), finds the rate the sensor answers at, sets the one asked for and reads
  // the parameters: a few seconds at most, up to ten while no rate answers. False with the
  // reason in what(), and its kind in failure(). Failures are not written to standard error:
  // the program tells its user.
  bool connect(const std::string& device, long baudrate);
  const char* what() const;

  // Why the last connect failed.
  enum class Failure {
    None,
    Device,  // the device did not open: what() says why ("device busy: ...")
    Silent,  // nothing came back at any rate
    Noise,   // bytes came back, but no answer
    Sensor,  // a sensor answered, and what() says what went wrong
  };
  Failure failure() const;

  lumo::DaxCtrl& sensor();
  LogRecorder& recorder();

  // Whether no complete response came for this long: a sensor that vanished (a pulled
  // cable, a closed pseudo-terminal) or stopped answering.
  bool silentFor(long msec) const;
  // Why the line went quiet when it knows: "device hung up." when the device went away;
  // nothing otherwise (a sensor that stopped answering on a line still there).
  std::optional<std::string> lineProblem() const;
  // Of the line since the last connect: bytes received, and the time since the last one.
  std::uint64_t bytesReceived() const;
  long msecSinceLastByte() const;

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
