#pragma once

#include <memory>
#include <string>
#include <vector>

#include <lumo/connection/connection.h>

namespace lumo {

class RingBuffer;

// A connection whose received bytes are whatever the program appends; sent bytes go
// nowhere. Reads never wait: running out of data reads as a silent line.
class CustomConnection : public Connection {
 public:
  CustomConnection();
  ~CustomConnection() override;
  CustomConnection(const CustomConnection&) = delete;
  CustomConnection& operator=(const CustomConnection&) = delete;

  const char* what() const override;  // always "Not implemented."
  bool connect(const char* device, long baudrate) override;
  void disconnect() override;
  bool setBaudrate(long baudrate) override;
  long baudrate() const override;
  bool isConnected() const override;  // always false
  int send(const char* data, int count) override;
  int receive(char* buffer, int count, int timeout) override;
  int size() override;
  void flush() override;
  void clear() override;
  void ungetc(char ch) override;

  // What readline does with this connection, in one pass instead of a receive per byte:
  // stores bytes until a CR or LF (taken, not stored), until limit bytes are stored, or
  // until the data runs out. Returns the number stored; *ended tells whether a line end
  // was taken.
  int receiveLine(char* buffer, int limit, bool* ended);
  // The same line without copying it, where that is possible: when nothing waits in front
  // of the lines handed over by addReceiveLines and the next line ends within limit - 1
  // bytes, takes it with its line end, points *text at its characters where they lie and
  // returns their count. Otherwise takes nothing and returns -1. The characters stay as
  // long as the lines handed over do.
  int takeLineInPlace(const char** text, int limit);
  // For a reader that can tell a whole line by its characters: what is left of the next line
  // handed over by addReceiveLines, up to the CR that follows it, where it lies, when nothing
  // waits in front of it. Returns its count, or -1 when there is none; takes nothing. It may
  // hold line ends of its own: only a text with none reads as that one line, and is taken
  // with its CR by takePeekedLine.
  int peekLineInPlace(const char** text) const;
  void takePeekedLine();

  void addReceiveData(const std::string& data);
  void addReceiveData(const char* data, int count);
  // The lines, each followed by a CR, as the next bytes after those already there, read
  // where they are instead of copied in: a log's block reaches the decoder this way. The
  // lines must stay as they are until they are read, the connection is cleared, or data is
  // added after them (which copies what is left of them in first).
  void addReceiveLines(const std::vector<std::string>& lines);

  // The ring's capacity, for tests of its growth.
  int capacity() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace lumo
