#include "connection/connection.h"

#include <typeinfo>

#include "connection/custom_connection.h"

namespace lumo {
namespace {

// Receives the line's bytes one at a time; count is set to the number stored. True when
// the line fell silent before its end and before the buffer was full.
bool receiveByteByByte(Connection& connection, char* buffer, int size, int timeout,
                       int& count) {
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
  count = connection.receiveLine(buffer, size, &ended);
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

int skip(Connection& connection, int total_timeout, int each_timeout) {
  const int timeout = each_timeout > 0 ? each_timeout : total_timeout;
  char ch;
  int result;
  do {
    result = connection.receive(&ch, 1, timeout);
  } while (result > 0);
  return result;
}

}  // namespace lumo
