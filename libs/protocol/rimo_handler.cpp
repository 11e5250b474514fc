#include <lumo/protocol/rimo_handler.h>

#include <cstring>

#include <lumo/connection/connection.h>
#include "rimo_handler_p.h"

namespace lumo {

// 0xFF ends the list; as a signed byte it is -1, a status that is never accepted.
const signed char kAcceptZero[2] = {0, -1};

namespace {

int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// A status line is two hexadecimal characters and a checksum. Older-protocol sensors answer
// with a single character instead, which reads as a negative status (E gives -14) so that
// it can never be mistaken for a RIMO 2.0 status. Anything that is not hexadecimal stays -1,
// the same as no status at all, so that garbage is never read as an accepted 0.
int parseStatus(const char* line, int length) {
  if (length == 3) {
    const int high = hexValue(line[0]);
    const int low = hexValue(line[1]);
    return (high < 0 || low < 0) ? -1 : high * 16 + low;
  }
  if (length == 1) {
    const int value = hexValue(line[0]);
    return value < 0 ? -1 : -value;
  }
  return -1;
}

bool isAccepted(int status, const signed char* accepted) {
  if (accepted == nullptr) return false;
  for (; *accepted != -1; ++accepted) {
    if (*accepted == status) return true;
  }
  return false;
}

}  // namespace

RimoHandler::RimoHandler() : pimpl_(std::make_unique<pImpl>()) {}

RimoHandler::~RimoHandler() = default;

void RimoHandler::setConnection(Connection* connection) { pimpl_->connection_ = connection; }

Connection* RimoHandler::connection() const { return pimpl_->connection_; }

int RimoHandler::send(const char* data, int count) {
  if (pimpl_->connection_ == nullptr) {
    pimpl_->error_message_ = "no connection.";
    return 0;
  }
  return pimpl_->connection_->send(data, count);
}

int RimoHandler::receive(char* buffer, int count, int timeout) {
  if (pimpl_->connection_ == nullptr) {
    pimpl_->error_message_ = "no connection.";
    return 0;
  }
  return pimpl_->connection_->receive(buffer, count, timeout);
}

const char* RimoHandler::what() const { return pimpl_->error_message_.c_str(); }

bool RimoHandler::transact(int& status, const char* command, const signed char* accepted,
                           std::vector<std::string>* lines) {
  status = -1;
  Connection* connection = pimpl_->connection_;
  if (connection == nullptr) {
    pimpl_->error_message_ = "no connection.";
    return false;
  }
  if (command == nullptr) {
    pimpl_->error_message_ = "no command.";
    return false;
  }
  BoundedConnection line(*connection, kExchangeMsec);
  dropUnrequested(line);
  return pimpl_->exchange(line, status, command, accepted, lines);
}

bool RimoHandler::pImpl::exchange(BoundedConnection& line, int& status, const char* command,
                                  const signed char* accepted, std::vector<std::string>* lines) {
  status = -1;
  const int command_length = static_cast<int>(std::strlen(command));
  line.send(command, command_length);

  char text[kLineSize];
  const int echo_length = readline(line, text, kLineSize, kEchoTimeout);
  if (echo_length < 0 || line.expired()) return timedOut();
  // The sensor echoes the command without its CR.
  if (echo_length != command_length - 1 || std::memcmp(text, command, echo_length) != 0) {
    error_message_ = "mismatch response: ";
    error_message_.append(text, echo_length);
    status = -2;
    return false;
  }

  const int status_length = readline(line, text, kLineSize, kLineTimeout);
  if (status_length < 0 || line.expired()) return timedOut();
  status = parseStatus(text, status_length);

  // An empty status line already closed the response: reading on would take the lines of
  // whatever response comes next.
  while (status_length > 0) {
    const int length = readline(line, text, kLineSize, kLineTimeout);
    if (length <= 0) break;
    if (lines != nullptr) lines->emplace_back(text, length);
  }
  if (line.expired()) {
    status = -1;
    return timedOut();
  }
  return isAccepted(status, accepted);
}

bool RimoHandler::pImpl::timedOut() {
  error_message_ = "response timeout.";
  return false;
}

int RimoHandler::laserState() const { return pimpl_->laser_state_.load(); }

bool RimoHandler::moreScans() const { return pimpl_->more_scans_.load(); }

}  // namespace lumo
