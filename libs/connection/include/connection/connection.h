#pragma once

namespace lumo {

// The byte stream between the sensor protocol and a transport. Timeouts are milliseconds:
// negative waits without limit, 0 takes only what is already there.
class Connection {
 public:
  virtual ~Connection() = default;

  // Text of the last failure; valid until the text changes or the connection goes.
  virtual const char* what() const = 0;
  virtual bool connect(const char* device, long baudrate) = 0;
  virtual void disconnect() = 0;
  virtual bool setBaudrate(long baudrate) = 0;
  // The rate last set by connect or setBaudrate; 0 before any.
  virtual long baudrate() const = 0;
  virtual bool isConnected() const = 0;
  // Returns the number of bytes accepted.
  virtual int send(const char* data, int count) = 0;
  // Up to count bytes, oldest first; 0 when nothing arrived within the timeout.
  virtual int receive(char* buffer, int count, int timeout) = 0;
  // Bytes that receive could deliver at once.
  virtual int size() = 0;
  virtual void flush() = 0;
  // Drops every received byte not yet read.
  virtual void clear() = 0;
  // Puts ch back in front of the received bytes; always succeeds.
  virtual void ungetc(char ch) = 0;
};

// True for CR and LF only.
inline bool isEndOfLine(char ch) { return ch == '\r' || ch == '\n'; }

// Reads one line ended by CR or LF into buffer (size includes the NUL, at least 2).
// Returns the line's length, or -1 when nothing at all came before the per-byte timeout.
// A line of size - 1 bytes is cut: its last byte is given back to start the next line.
// A buffer smaller than 2 bytes reads nothing and gives -1.
int readline(Connection& connection, char* buffer, int size, int timeout);

// Reads and discards bytes until a receive returns nothing; returns that last result.
int skip(Connection& connection, int total_timeout, int each_timeout);

}  // namespace lumo
