#pragma once

#include <memory>

#include <lumo/connection/connection.h>

namespace lumo {

// The connection to a sensor on a serial port. A device name that begins with "/" is used
// as it is; any other name is looked up under "/dev/". The port is held exclusively: a
// second connection to it, in this program or another, is refused as "device busy". A CR LF
// pair from the device ends one line, as in a log file.
class SerialCtrl : public Connection {
 public:
  SerialCtrl();
  ~SerialCtrl() override;
  SerialCtrl(const SerialCtrl&) = delete;
  SerialCtrl& operator=(const SerialCtrl&) = delete;

  const char* what() const override;
  bool connect(const char* device, long baudrate) override;
  void disconnect() override;
  bool setBaudrate(long baudrate) override;
  long baudrate() const override;
  bool isConnected() const override;
  int send(const char* data, int count) override;
  int receive(char* buffer, int count, int timeout) override;
  int size() override;
  void flush() override;
  void clear() override;
  void ungetc(char ch) override;

  // Whether a failed connect also writes a line to standard error ("open failed: ttyUSB0"),
  // as it does unless turned off: a program that tells its user itself turns it off.
  void reportOpenFailures(bool on);
  // Whether the device hung up since the last connect (a pulled cable, a closed
  // pseudo-terminal): what() then says so. For a program that tells a line that went away
  // from one that went quiet.
  bool hungUp() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace lumo
