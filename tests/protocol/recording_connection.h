#pragma once

// An in-memory connection that also records what the protocol asks of it: every send and
// the timeout of every receive, so that tests can check the framing's timeouts and that a
// command goes out in one piece.

#include <string>
#include <vector>

#include <lumo/connection/custom_connection.h>

class RecordingConnection : public lumo::CustomConnection {
 public:
  int send(const char* data, int count) override {
    sent.emplace_back(data, count);
    return lumo::CustomConnection::send(data, count);
  }

  int receive(char* buffer, int count, int timeout) override {
    const int received = lumo::CustomConnection::receive(buffer, count, timeout);
    for (int i = 0; i < received; ++i) byte_timeouts.push_back(timeout);
    if (received <= 0) silent_timeouts.push_back(timeout);
    return received;
  }

  std::vector<std::string> sent;
  std::vector<int> byte_timeouts;    // one entry per byte delivered
  std::vector<int> silent_timeouts;  // one entry per receive that found nothing
};
