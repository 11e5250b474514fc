#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <lumo/protocol/rimo_handler.h>

namespace lumo {

class BoundedConnection;

// The framing of every response.
constexpr int kLineSize = 81;  // the longest line the sensor sends, 80 characters, and NUL
// The first byte of an answer may take long (the sensor finishes what it is doing first);
// once it answers, the rest of the response follows without pause.
constexpr int kEchoTimeout = 1000;
constexpr int kLineTimeout = 100;

// Every exchange ends within this long of its request, however the line goes on talking:
// a second for the answer to begin and the longest response at the slowest rate fit in it
// with room to spare.
constexpr int kExchangeMsec = 3000;

// Reads one response through its closing empty line (or until the line falls silent)
// and throws it away.
void discardResponse(Connection& connection);

// Shared by the framing, set-up and range-data halves of the handler.
struct RimoHandler::pImpl {
  std::string error_message_ = "no error.";
  Connection* connection_ = nullptr;
  // Written by the capture thread while it reads a continuous stream, read by the thread
  // that switches the laser off: both atomic.
  std::atomic<int> laser_state_{kLaserUnknown};  // a LaserState
  std::atomic<bool> more_scans_{false};

  // One command exchange read through line, whose bound ends it: a response still coming
  // when the time is up counts as none ("response timeout.", status -1). The command and
  // the connection are known to be there.
  bool exchange(BoundedConnection& line, int& status, const char* command,
                const signed char* accepted, std::vector<std::string>* lines);
  // Sets "response timeout." and returns false.
  bool timedOut();
  // Of the last range-data response; written by the thread that received it.
  RangeReception last_reception_;
};

}  // namespace lumo
