#include <vector>

#include <lumo/connection/connection.h>
#include <lumo/protocol/rimo_handler.h>
#include "rimo_handler_p.h"

namespace lumo {
namespace {

// Reading away a stream after "QT": at most this many responses (a damaged scan reads one
// line per response), and all of it within this long: the scan in flight and the answer
// take a second at most, also at 19200 baud, however long the line goes on talking.
constexpr int kMaxResponsesAfterQuit = 256;
constexpr int kReadAwayMsec = 3000;

// The echoes of the requests this driver makes outside a stream. A response that begins
// with one answers a request of its own, queued behind the stream on the in-memory
// connection, and is no part of the stream.
bool answersAnotherRequest(const char (&head)[2]) {
  static const char* const kOthers[] = {"GD", "GS", "BM", "PP", "VV", "TM", "SS", "RI"};
  for (const char* other : kOthers) {
    if (head[0] == other[0] && head[1] == other[1]) return true;
  }
  return false;
}

// Whether what comes next still belongs to the stream: its scans, their damaged remains or
// the answer to "QT". Nothing within the echo timeout ends it as well.
bool streamGoesOn(Connection& line) {
  char head[2];
  const int got = peek(line, head, 2, kEchoTimeout);
  if (got == 0) return false;
  return got < 2 || !answersAnotherRequest(head);
}

}  // namespace

void RimoHandler::readAwayStream() {
  Connection* connection = pimpl_->connection_;
  if (connection == nullptr) return;
  // Through the decoder, so that the "QT" echo clears the stream, and through a bounded
  // connection, so that a line that never stops talking cannot hold the caller.
  BoundedConnection line(*connection, kReadAwayMsec);
  pimpl_->connection_ = &line;
  std::vector<long> ignored;
  for (int response = 0; response < kMaxResponsesAfterQuit && moreScans() && streamGoesOn(line);
       ++response) {
    receiveCaptureData(ignored, nullptr, nullptr);
  }
  if (moreScans() && isLive(*connection)) {
    // The answer to "QT" was lost (in noise, or the bound came first), but the request
    // went out: a sensor there has stopped and switched its laser off. Believing the laser
    // on, the handler would send every later scan request without switching it on.
    // Whatever is still on its way goes.
    dropUnrequested(line);
    pimpl_->laser_state_ = kLaserOff;
    pimpl_->more_scans_ = false;
  }
  pimpl_->connection_ = connection;
}

}  // namespace lumo
