#pragma once

// Recording beneath the protocol: a connection that wraps the sensor's line and passes
// every call on unchanged, while it copies the bytes the protocol receives and cuts them
// into responses exactly as the protocol's line reader does. Nothing is decoded here and
// the protocol code does not know it is being recorded.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <lumo/connection/connection.h>

namespace rimo_recording {

// The lines of one response as the sensor sent them, without line ends; the empty line
// that closed it is not among them.
using Response = std::vector<std::string>;

// What the tap leaves out of the responses it passes on.
enum class Dropped {
  StrayLine,  // lines that answer no request: noise, before a response or between them
  CutOff,     // a response the protocol gave up on: cut by silence, or cleared before a request
  TooLong,    // a response longer than any of the protocol's: noise that talked on
};

class ResponseListener {
 public:
  virtual ~ResponseListener() = default;
  // A complete response, on the thread that received its last byte.
  virtual void responseReceived(const Response& response) = 0;
  // Something left out, once for each run of stray lines and each response dropped.
  virtual void responseDropped(Dropped /*what*/) {}
};

// Cuts a byte stream into responses. CR and LF each end a line, as for the line reader; an
// empty line (a line end straight after a line end) closes the response. (A live line hands
// a CR LF pair over as one line end.) Line ends before a response's first line belong to no
// response and are dropped. Given a test of echoes, a response begins with a line that
// passes it: lines before it are stray, and a block without one answers no request; both
// are dropped, as the protocol skips such lines on a live line.
class ResponseSplitter {
 public:
  using EchoTest = std::function<bool(const std::string& line)>;

  // No response of the protocol comes near this size; a line that talks on past it is
  // noise, dropped up to its next empty line rather than kept in memory.
  static constexpr std::size_t kLongestResponse = 64 * 1024;

  explicit ResponseSplitter(ResponseListener& listener, EchoTest is_echo = nullptr);
  ~ResponseSplitter();
  ResponseSplitter(const ResponseSplitter&) = delete;
  ResponseSplitter& operator=(const ResponseSplitter&) = delete;

  void take(const char* bytes, int count);
  // Forgets the response begun so far: the protocol gave up on it.
  void abandon();
  // The same when the line fell silent in the middle of a response: what comes of it after
  // the silence, up to its empty line, is no response either and is dropped as well.
  void abandonToItsEnd();
  // Whether a response has begun and not yet ended.
  bool inResponse() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

// The line, and a copy of every response received through it for the listener. A byte is
// copied once, when it first comes: the bytes the protocol puts back (a peek, a line cut
// at the buffer's end) are not copied again when they are read the second time. A response
// the protocol gives up on is not passed on: one whose rest is dropped (clear, as before a
// request), and one cut off by silence (a receive that waited and got nothing), together
// with what arrives of it after the silence. On a live line, a response begins with the
// echo of a request sent through the tap (its command's name: "MD" for the scans of a
// stream): stray lines are left out.
class ResponseTap : public lumo::Connection {
 public:
  ResponseTap(lumo::Connection& line, ResponseListener& listener);
  ~ResponseTap() override;
  ResponseTap(const ResponseTap&) = delete;
  ResponseTap& operator=(const ResponseTap&) = delete;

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

  // Of the line, for telling noise from silence: bytes received since the last connect,
  // and the time since the last one came (or since the connect).
  std::uint64_t bytesReceived() const;
  long msecSinceLastByte() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace rimo_recording
