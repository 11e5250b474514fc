#pragma once

#include <memory>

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
// readline for a caller that only reads the line: the same result and the same bytes taken,
// and *line points at the line's characters. Those are in buffer, or, from the in-memory
// connection, where they lie in its lines (then buffer is left alone and no NUL ends them):
// valid until the next call on the connection.
int readlineView(Connection& connection, char* buffer, int size, int timeout, const char** line);

// Reads and discards bytes until a receive returns nothing; returns that last result.
int skip(Connection& connection, int total_timeout, int each_timeout);

// Copies up to count of the bytes that come next into buffer without taking them: what
// arrives, each byte within timeout, is put back in front. Returns how many were copied.
int peek(Connection& connection, char* buffer, int count, int timeout);

// Whether bytes can arrive on their own, as on a device that is open. The in-memory
// connection never reports connected: there every byte was put by the program, which may
// queue a response ahead of its request on purpose.
bool isLive(const Connection& connection);

// On a live line, bytes that wait before a request is sent answer no request of ours (a
// stray line, a late answer, the rest of a response given up on): they are dropped, with
// whatever follows them without a pause. Elsewhere nothing is touched.
void dropUnrequested(Connection& connection);

// Another connection, read until a moment fixed when this one is made: each receive waits
// at most until then, and after it finds nothing. Everything else is passed on unchanged.
// Work that reads on for as long as bytes arrive (a line that keeps talking) is bounded
// by reading through one; expired() then tells that the bound, not the line, ended it.
class BoundedConnection : public Connection {
 public:
  BoundedConnection(Connection& line, int msec);
  ~BoundedConnection() override;
  BoundedConnection(const BoundedConnection&) = delete;
  BoundedConnection& operator=(const BoundedConnection&) = delete;

  bool expired() const;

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

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace lumo
