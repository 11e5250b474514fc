#include <lumo/connection/connection.h>

#include <algorithm>
#include <chrono>
#include <typeinfo>

#include <lumo/connection/custom_connection.h>

namespace lumo {
namespace {

using Clock = std::chrono::steady_clock;

// Dropping unrequested bytes ends once the line has been quiet this long: a pause longer
// than a USB serial adapter's latency, so that the rest of a response in flight goes too.
constexpr int kQuietMsec = 50;
// ... and at the latest after this long, however the line goes on talking.
constexpr int kLongestDropMsec = 1000;

// Receives the line's bytes one at a time; count is set to the number stored. True when
// the line fell silent before its end and before the buffer was full.
bool receiveByteByByte(Connection& connection, char* buffer, int size, int timeout, int& count) {
  count = 0;
  while (count < size) {
    char ch;
    if (connection.receive(&ch, 1, timeout) <= 0) return true;
    if (isEndOfLine(ch)) return false;
    buffer[count++] = ch;
  }
  return false;
}

// The in-memory connection never waits, so it hands over the same bytes a receive per byte
// would, in one pass over its ring: the player decodes every recorded line this way. Only
// the class itself qualifies; a subclass may receive differently.
bool receiveFromMemory(CustomConnection& connection, char* buffer, int size, int& count) {
  bool ended = false;
  // receiveLine stores at most size bytes. Said again for the compiler, whose bounds check
  // at link time cannot follow the ring's search and sees the NUL of readline written past
  // the buffer.
  count = std::min(connection.receiveLine(buffer, size, &ended), size);
  return !ended && count < size;
}

}  // namespace

int readline(Connection& connection, char* buffer, int size, int timeout) {
  if (buffer == nullptr || size < 2) {
    if (buffer != nullptr && size == 1) buffer[0] = '\0';
    return -1;
  }

  int count = 0;
  const bool timed_out =
      typeid(connection) == typeid(CustomConnection)
          ? receiveFromMemory(static_cast<CustomConnection&>(connection), buffer, size, count)
          : receiveByteByByte(connection, buffer, size, timeout, count);

  if (count == size) {
    // The line is longer than the buffer: its last stored byte starts the next line, so
    // that a caller reading on loses nothing.
    connection.ungetc(buffer[size - 1]);
    buffer[size - 1] = '\0';
    return size - 1;
  }
  buffer[count] = '\0';
  if (count == 0 && timed_out) return -1;
  return count;
}

int readlineView(Connection& connection, char* buffer, int size, int timeout, const char** line) {
  if (buffer != nullptr && size >= 2 && typeid(connection) == typeid(CustomConnection)) {
    const int length = static_cast<CustomConnection&>(connection).takeLineInPlace(line, size);
    if (length >= 0) return length;
  }
  *line = buffer;
  return readline(connection, buffer, size, timeout);
}

int skip(Connection& connection, int total_timeout, int each_timeout) {
  const int timeout = each_timeout > 0 ? each_timeout : total_timeout;
  char ch;
  int result;
  do {
    result = connection.receive(&ch, 1, timeout);
  } while (result > 0);
  return result;
}

int peek(Connection& connection, char* buffer, int count, int timeout) {
  int got = 0;
  while (got < count && connection.receive(buffer + got, 1, timeout) > 0) ++got;
  for (int at = got; at-- > 0;) connection.ungetc(buffer[at]);
  return got;
}

bool isLive(const Connection& connection) { return connection.isConnected(); }

void dropUnrequested(Connection& connection) {
  if (!isLive(connection) || connection.size() == 0) return;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kLongestDropMsec);
  char ch;
  do {
    connection.clear();
  } while (Clock::now() < end && connection.receive(&ch, 1, kQuietMsec) > 0);
}

struct BoundedConnection::pImpl {
  pImpl(Connection& line, int msec)
      : line_(line), end_(Clock::now() + std::chrono::milliseconds(msec)) {}

  Connection& line_;
  const Clock::time_point end_;

  // What is left of the time, in whole milliseconds, rounded up so that a wait never ends
  // before the bound does.
  int msecLeft() const {
    const auto left = end_ - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  }
};

BoundedConnection::BoundedConnection(Connection& line, int msec)
    : pimpl_(std::make_unique<pImpl>(line, msec)) {}

BoundedConnection::~BoundedConnection() = default;

bool BoundedConnection::expired() const { return Clock::now() >= pimpl_->end_; }

const char* BoundedConnection::what() const { return pimpl_->line_.what(); }

bool BoundedConnection::connect(const char* device, long baudrate) {
  return pimpl_->line_.connect(device, baudrate);
}

void BoundedConnection::disconnect() { pimpl_->line_.disconnect(); }

bool BoundedConnection::setBaudrate(long baudrate) { return pimpl_->line_.setBaudrate(baudrate); }

long BoundedConnection::baudrate() const { return pimpl_->line_.baudrate(); }

bool BoundedConnection::isConnected() const { return pimpl_->line_.isConnected(); }

int BoundedConnection::send(const char* data, int count) { return pimpl_->line_.send(data, count); }

int BoundedConnection::receive(char* buffer, int count, int timeout) {
  const int left = pimpl_->msecLeft();
  if (left <= 0) return 0;
  return pimpl_->line_.receive(buffer, count, timeout < 0 ? left : std::min(timeout, left));
}

int BoundedConnection::size() { return pimpl_->line_.size(); }

void BoundedConnection::flush() { pimpl_->line_.flush(); }

void BoundedConnection::clear() { pimpl_->line_.clear(); }

void BoundedConnection::ungetc(char ch) { pimpl_->line_.ungetc(ch); }

}  // namespace lumo
