#pragma once

// The few calls of a platform's serial port that SerialCtrl is built on. One implementation
// file per platform, chosen by the build. Not installed: no caller outside the connection
// library sees it.

#include <memory>
#include <string>

namespace lumo {

// Read timeouts after the model of the communications API that the sensor was first driven
// with. A read of n bytes ends when the n bytes have come, when `interval` ms pass without a
// new byte after the first one (0: no such limit), or when `multiplier` * n + `constant` ms
// have passed in all (both 0: no such limit). All three 0: the read waits for its n bytes.
struct ReadTimeouts {
  int interval = 0;
  int multiplier = 0;
  int constant = 0;
};

class SerialPort {
 public:
  SerialPort();
  ~SerialPort();  // closes an open port
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens path for reading and writing, exclusively (an advisory lock and the terminal's
  // exclusive mode), and not as the controlling terminal. False with the reason in error():
  // the system's, "not a serial port." for what is no terminal, "device busy: ... has it
  // open." naming the holder when it can be found.
  bool open(const char* path);
  void close();
  bool isOpen() const;

  // Raw bytes, 8 data bits, no parity, one stop bit, at the given rate. False with the
  // reason in error() when the rate is not a standard one or the device refuses it; the
  // settings then stay as they were.
  bool setLine(long baudrate);

  // Asks for the driver's queue sizes; some systems have no such request.
  void setQueueSizes(int input, int output);
  void setReadTimeouts(const ReadTimeouts& timeouts);

  // Bytes waiting in the input queue.
  int queued();
  // Up to count bytes, as the read timeouts allow. A port whose device went away reads as a
  // silent line: it returns 0 once the timeouts have passed, and at once when there are none.
  int read(char* buffer, int count);
  // Writes the bytes in one synchronous call; returns how many went out. Safe to call while
  // another thread is inside read: it changes no state of the port object.
  int write(const char* data, int count);
  // Throws away whatever the input queue holds.
  void discardInput();

  // Whether the device went away under an open port (a closed pseudo-terminal master, an
  // unplugged adapter). Cleared by the next open.
  bool hungUp() const;
  // The reason of the last failed open or setLine, a short sentence ending with a full stop.
  const std::string& error() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace lumo
