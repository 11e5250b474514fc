#pragma once

#include <memory>
#include <string>
#include <vector>

#include <lumo/protocol/receive_result.h>
#include <lumo/protocol/sensor_parameter.h>

namespace lumo {

class Connection;

// The laser as the handler last saw it, the value of laserState().
enum LaserState : int { kLaserUnknown = 0, kLaserOn = 1, kLaserOff = 2 };

// The accepted-status list every command of this system passes: {0}, ended by 0xFF (-1).
extern const signed char kAcceptZero[2];

// The protocol end of the sensor driver: framing, the set-up commands and the reception
// of range data, over a connection it does not own.
class RimoHandler {
 public:
  RimoHandler();
  ~RimoHandler();
  RimoHandler(const RimoHandler&) = delete;
  RimoHandler& operator=(const RimoHandler&) = delete;

  // Framing.
  void setConnection(Connection* connection);
  Connection* connection() const;
  int send(const char* data, int count);
  int receive(char* buffer, int count, int timeout);
  const char* what() const;
  // One command exchange. status gets the parsed status, -1 when nothing came back, -2 when
  // the echo differed. accepted ends with 0xFF (-1). lines, when given, gets the payload.
  // On a live line the bytes waiting before the command are dropped first; a response still
  // coming 3 s after the command counts as none.
  bool transact(int& status, const char* command, const signed char* accepted,
                std::vector<std::string>* lines = nullptr);

  // Set-up commands.
  bool connect(const char* device, long baudrate);
  bool loadParameter(SensorParameter& parameter);
  bool versionLines(std::vector<std::string>& lines);
  bool setLaserOutput(bool on, bool force);
  bool sensorTimestamp(long& time);
  bool setTimestampMode(bool on);

  // Range data: one response, decoded into data indexed by scan step.
  int receiveCaptureData(std::vector<long>& data, long* timestamp, int* remaining);
  // Reads and drops the rest of a response given up on (a line failed its checksum, the
  // echo was damaged) through its closing empty line, or until the line falls silent, a
  // second at most: the next read then begins at the next response, and no line of the
  // damaged one is taken for its start.
  void dropRestOfResponse();
  // How the last receiveCaptureData went. Written by the thread that received; read it on
  // that thread, or once that thread has finished.
  RangeReception lastReception() const;

  // After "QT" went out to end a stream that its reader gave up on (silence, a damaged
  // response), which may still run on the sensor: reads the rest of the stream away through
  // the decoder, so that the answer to "QT" clears the stream and marks the laser off, and
  // stops at a response that answers another request. Bounded in time however long the line
  // talks; on a live line the laser counts as off and the stream as ended even when the
  // answer was lost. No other thread may use the handler meanwhile.
  void readAwayStream();

  // Laser state as last seen, a LaserState. Shared with the capture thread.
  int laserState() const;
  // Whether a continuous capture is still sending scans. Shared with the capture thread.
  bool moreScans() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace lumo
