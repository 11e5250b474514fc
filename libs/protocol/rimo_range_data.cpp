#include <algorithm>
#include <climits>
#include <cstddef>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include <lumo/connection/connection.h>
#include <lumo/connection/custom_connection.h>
#include <lumo/protocol/encoding.h>
#include <lumo/protocol/response_lines.h>
#include <lumo/protocol/rimo_handler.h>
#include "encoding_p.h"
#include "rimo_handler_p.h"

namespace lumo {
namespace {

constexpr int kMaxValueWidth = 3;  // characters: distances of GD, MD and ME; GS and MS use 2

enum class EchoKind { Gx, Mx, Me, Quit, Unknown };

EchoKind echoKind(const char* echo, int length) {
  if (length < 2) return EchoKind::Unknown;
  const char a = echo[0];
  const char b = echo[1];
  if (a == 'G' && (b == 'D' || b == 'S')) return EchoKind::Gx;
  if (a == 'M' && (b == 'D' || b == 'S')) return EchoKind::Mx;
  if (a == 'M' && b == 'E') return EchoKind::Me;
  // Exactly the echo of "QT": a data line that happens to begin with the two letters (the
  // rest of a damaged scan read line by line) must not pass for the end of the stream.
  if (a == 'Q' && b == 'T' && length == 2) return EchoKind::Quit;
  return EchoKind::Unknown;
}

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// A decimal echo field. A damaged field counts up to its first non-digit, like atoi
// without sign or blanks: "00x4" gives 0, "12ab" gives 12.
int parseField(const char* text, int count) {
  int value = 0;
  for (int i = 0; i < count && isDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
  return value;
}

bool allDigits(const char* text, int count) {
  for (int i = 0; i < count; ++i) {
    if (!isDigit(text[i])) return false;
  }
  return true;
}

// The two status digits of a status line, two digits and a checksum. Anything else gives
// -1, so that a damaged status never reads as 0, the acknowledgement of a continuous
// request: a time-stamp line where the status should be (its own checksum holds, and it
// may well begin with "00") has no status.
int parseStatus(const char* line, int length) {
  if (length != 3 || !isDigit(line[0]) || !isDigit(line[1])) return -1;
  return (line[0] - '0') * 10 + (line[1] - '0');
}

// What one call has learned so far; every call starts afresh.
struct Reception {
  int first = -1;
  int last = -1;
  int group = -1;
  int scan_count = -1;
  int value_width = -1;
  int result = NoReply;
  char pending[kMaxValueWidth] = {};  // characters of a value split across two lines
  int pending_count = 0;
  std::size_t dropped = 0;
  std::size_t values = 0;  // decoded, each counted once; a stream without end may pass an int
  RangeReception report;   // what the caller may read afterwards, filled as the call goes
};

// Reads the fields of a recognised echo; false when its length is wrong.
bool takeEcho(EchoKind kind, const char* echo, int length, Reception& r) {
  const int expected = kind == EchoKind::Gx ? 12 : 15;
  if (length != expected) return false;
  r.first = parseField(echo + 2, 4);
  r.last = parseField(echo + 6, 4);
  r.group = parseField(echo + 10, 2);
  if (kind != EchoKind::Gx) r.scan_count = parseField(echo + 13, 2);
  r.value_width = (kind == EchoKind::Me || echo[1] == 'D') ? 3 : 2;
  r.result = kind == EchoKind::Gx ? GxReply : kind == EchoKind::Mx ? MxReply : MeReply;
  RangeReception& report = r.report;
  // The echo has no checksum: a field that is no number is all that shows its damage.
  report.garbled_fields = !allDigits(echo + 2, length - 2);
  report.first_step = r.first;
  report.last_step = r.last;
  report.group = r.group;
  report.scan_count = r.scan_count;
  // One value per group of steps, as the sensor sends them; a grouping of 0 sends as 1.
  const int steps = r.last - r.first + 1;
  report.expected_values = steps > 0 ? (steps - 1) / std::max(r.group, 1) + 1 : 0;
  // An intensity response carries two values per step.
  if (kind == EchoKind::Me) report.expected_values *= 2;
  return true;
}

const char* invalidEchoText(EchoKind kind) {
  switch (kind) {
    case EchoKind::Gx:
      return "Invalid Gx packet has arrived.";
    case EchoKind::Mx:
      return "Invalid Mx packet has arrived.";
    default:
      return "Invalid ME packet has arrived.";
  }
}

void appendValue(long value, Reception& r, std::vector<long>& data) {
  ++r.values;
  for (int i = 0; i < r.group; ++i) {
    if (data.size() >= kMaxRangeValues) {
      r.dropped += static_cast<std::size_t>(r.group - i);
      return;
    }
    data.push_back(value);
  }
}

// The values of a line that holds, decoded as they are read: every character is a code
// character (0x30 to 0x6F), so each one's six bits are its byte less 0x30, and the bits of
// the characters, ORed as decodeValue does, add up the same. Summed first and the offsets
// taken off once, a value costs fewer steps. Handed to vector::insert, the values are
// written where they go: neither a buffer in between nor zeros written first.
template <int Width>
class HeldValues {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = long;
  using difference_type = std::ptrdiff_t;
  using pointer = const long*;
  using reference = long;

  explicit HeldValues(const char* text) : bytes_(reinterpret_cast<const unsigned char*>(text)) {}

  long operator*() const {
    constexpr long kOffset = Width == 3 ? 0x30 * (4096 + 64 + 1) : 0x30 * (64 + 1);
    long sum = 0;
    for (int k = 0; k < Width; ++k) sum = (sum << 6) + bytes_[k];
    return sum - kOffset;
  }
  long operator[](difference_type n) const { return *(*this + n); }
  HeldValues& operator++() { return *this += 1; }
  HeldValues operator++(int) {
    const HeldValues before = *this;
    ++*this;
    return before;
  }
  HeldValues& operator--() { return *this -= 1; }
  HeldValues operator--(int) {
    const HeldValues before = *this;
    --*this;
    return before;
  }
  HeldValues& operator+=(difference_type n) {
    bytes_ += n * Width;
    return *this;
  }
  HeldValues& operator-=(difference_type n) { return *this += -n; }
  friend HeldValues operator+(HeldValues at, difference_type n) { return at += n; }
  friend HeldValues operator+(difference_type n, HeldValues at) { return at += n; }
  friend HeldValues operator-(HeldValues at, difference_type n) { return at -= n; }
  friend difference_type operator-(const HeldValues& a, const HeldValues& b) {
    return (a.bytes_ - b.bytes_) / Width;
  }
  friend bool operator==(const HeldValues& a, const HeldValues& b) { return a.bytes_ == b.bytes_; }
  friend bool operator!=(const HeldValues& a, const HeldValues& b) { return a.bytes_ != b.bytes_; }
  friend bool operator<(const HeldValues& a, const HeldValues& b) { return a.bytes_ < b.bytes_; }
  friend bool operator>(const HeldValues& a, const HeldValues& b) { return b < a; }
  friend bool operator<=(const HeldValues& a, const HeldValues& b) { return !(b < a); }
  friend bool operator>=(const HeldValues& a, const HeldValues& b) { return !(a < b); }

 private:
  const unsigned char* bytes_;
};

template <int Width>
void appendHeldValues(const char* text, int count, std::vector<long>& data) {
  const HeldValues<Width> first(text);
  data.insert(data.end(), first, first + count);
}

// Appends the values of one data line (its characters without the checksum). A value may
// start on one line and end on the next.
void appendValues(const char* text, int count, Reception& r, std::vector<long>& data) {
  const int width = r.value_width;
  if (width <= 0 || width > kMaxValueWidth) return;  // a "QT" response carries no values
  int at = 0;
  // A pending value is always shorter than a whole one; said in the condition too, so
  // that the optimiser sees the characters stay inside pending.
  while (r.pending_count > 0 && r.pending_count < width && at < count) {
    r.pending[r.pending_count++] = text[at++];
    if (r.pending_count == width) {
      appendValue(decode(r.pending, width), r, data);
      r.pending_count = 0;
    }
  }
  const int whole = (count - at) / width;
  if (r.group == 1 && data.size() + whole <= kMaxRangeValues) {
    // The common case, one value per step: decoded in one run without a check per value,
    // and appended at once (a resize would fill the room with zeros first).
    r.values += static_cast<std::size_t>(whole);
    if (width == 3) {
      appendHeldValues<3>(text + at, whole, data);
    } else {
      appendHeldValues<2>(text + at, whole, data);
    }
    at += whole * width;
  } else {
    for (int i = 0; i < whole; ++i, at += width) appendValue(decode(text + at, width), r, data);
  }
  for (; at < count; ++at) r.pending[r.pending_count++] = text[at];
}

// Ends a call: the report that lastReception gives, the scan count where the caller wants
// it (not after a failed checksum or an unknown echo).
int finishReception(Reception& r, int lines, int* remaining, RangeReception& last) {
  r.report.result = r.result;
  r.report.lines = lines;
  r.report.partial = r.pending_count;
  r.report.values = static_cast<int>(std::min<std::size_t>(r.values, INT_MAX));
  last = r.report;
  if (remaining != nullptr) *remaining = r.scan_count;
  return r.result;
}

// A line after the echo, read as readline reads it. A log's line that holds, as nearly every
// one does, is taken where it lies without a search for its end: all its characters are code
// characters, so no CR or LF lies inside it and it is one whole line. in_memory is the
// connection when it is exactly the in-memory one (a subclass may receive differently), else
// null. *holds tells that the line was found to hold; otherwise it is read as any other and
// still to be checked.
int readDataLine(Connection& connection, CustomConnection* in_memory, char* buffer,
                 const char** line, bool* holds) {
  *holds = false;
  if (in_memory != nullptr) {
    const int length = in_memory->peekLineInPlace(line);
    if (length > 0 && length < kLineSize && lineHolds(*line, length)) {
      in_memory->takePeekedLine();
      *holds = true;
      return length;
    }
  }
  return readlineView(connection, buffer, kLineSize, kLineTimeout, line);
}

}  // namespace

int RimoHandler::receiveCaptureData(std::vector<long>& data, long* timestamp, int* remaining) {
  data.clear();
  Reception r;
  Connection* connection = pimpl_->connection_;
  if (connection == nullptr) {
    pimpl_->error_message_ = "no connection.";
    return finishReception(r, 0, remaining, pimpl_->last_reception_);
  }

  // Read where it lies when the connection holds it (a log's block played back): copied
  // into a buffer first, every character of the scan would be handled once more.
  char buffer[kLineSize];
  const char* line = buffer;
  // Asked once, not for every line.
  CustomConnection* const in_memory = typeid(*connection) == typeid(CustomConnection)
                                          ? static_cast<CustomConnection*>(connection)
                                          : nullptr;
  for (int number = 0;; ++number) {
    bool holds = false;
    const int length = number == 0
                           ? readlineView(*connection, buffer, kLineSize, kEchoTimeout, &line)
                           : readDataLine(*connection, in_memory, buffer, &line, &holds);
    if (length <= 0) {
      r.report.closed = length == 0;
      if (r.dropped > 0) {
        pimpl_->error_message_ = "range data too long: " + std::to_string(r.dropped) +
                                 " values beyond " + std::to_string(kMaxRangeValues) + " dropped.";
      }
      return finishReception(r, number, remaining, pimpl_->last_reception_);
    }

    if (number == 0) {
      // The echo carries no checksum.
      const EchoKind kind = echoKind(line, length);
      // Not a range-data response: given up on at once, the rest stays unread.
      if (kind == EchoKind::Unknown) {
        r.report.unknown_echo = true;
        r.result = ChecksumMismatch;
        return finishReception(r, 1, nullptr, pimpl_->last_reception_);
      }
      if (kind == EchoKind::Quit) {
        // The answer to the laser-off request that ends a continuous capture.
        r.scan_count = 0;
        r.report.scan_count = 0;
        pimpl_->laser_state_ = kLaserOff;
        pimpl_->more_scans_ = false;
        continue;
      }
      if (!takeEcho(kind, line, length, r)) {
        pimpl_->error_message_ = invalidEchoText(kind);
        r.report.invalid_echo = true;
        return finishReception(r, 1, remaining, pimpl_->last_reception_);
      }
      if (kind == EchoKind::Mx) {
        // A scan count of 1 is the last scan of the request; 0 asks for scans without end.
        // An ME echo leaves the flag alone and an ME response keeps its result even with
        // status 0: no capture of this driver streams ME, only recorded logs hold it.
        pimpl_->more_scans_ = r.scan_count != 1;
      }
      if (kind != EchoKind::Gx) pimpl_->laser_state_ = kLaserOn;
      // Room for every step, so that a well-formed response never reallocates; intensity
      // responses carry two values per step.
      const std::size_t per_step = kind == EchoKind::Me ? 2 : 1;
      data.reserve(per_step * (static_cast<std::size_t>(r.last) + 1));
      continue;
    }

    // A damaged line ends the call; the lines behind it stay in the connection for the
    // caller to deal with (the player drops them after every capture). A character outside
    // the code damages a line as a wrong checksum does: the checksum cannot see a flip of
    // bit 0x40 or 0x80, which turns a reading of 2061 mm into 2125.
    if (!holds && !lineHolds(line, length)) {
      r.report.checksum_line = number;
      r.report.outside_code = checksumCharacter(line, length - 1) == line[length - 1];
      r.result = ChecksumMismatch;
      return finishReception(r, number + 1, nullptr, pimpl_->last_reception_);
    }
    if (number == 1) {
      r.report.status = parseStatus(line, length);
      // Status 0 to a continuous request is its acknowledgement: the scans follow in
      // responses of their own.
      if (r.report.status == 0 && r.result == MxReply) r.result = MxAcknowledge;
    } else if (number == 2) {
      r.report.has_timestamp = true;
      // Four characters in a well-formed line; a shorter one gives what it has.
      if (timestamp != nullptr) *timestamp = timestampOfLine(line, length);
    } else {
      if (number == 3 && r.first > 0) data.resize(static_cast<std::size_t>(r.first), 0);
      appendValues(line, length - 1, r, data);
    }
  }
}

RangeReception RimoHandler::lastReception() const { return pimpl_->last_reception_; }

void RimoHandler::dropRestOfResponse() {
  if (pimpl_->connection_ == nullptr) return;
  // Bounded, so that a line that talks on without an empty line cannot hold the caller.
  BoundedConnection line(*pimpl_->connection_, kEchoTimeout);
  discardResponse(line);
}

}  // namespace lumo
