#include "connection/connection.h"

namespace lumo {

int readline(Connection& connection, char* buffer, int size, int timeout) {
  if (buffer == nullptr || size < 2) {
    if (buffer != nullptr && size == 1) buffer[0] = '\0';
    return -1;
  }

  int count = 0;
  bool timed_out = false;
  while (count < size) {
    char ch;
    if (connection.receive(&ch, 1, timeout) <= 0) {
      timed_out = true;
      break;
    }
    if (isEndOfLine(ch)) break;
    buffer[count++] = ch;
  }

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
