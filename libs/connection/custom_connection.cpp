#include <lumo/connection/custom_connection.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <lumo/connection/ring_buffer.h>
#include "line_end_p.h"

namespace lumo {

namespace {

constexpr char kLineEnd = '\r';

}  // namespace

struct CustomConnection::pImpl {
  long baudrate_ = 0;
  RingBuffer received_;  // read first
  // Lines handed over by addReceiveLines, read in place after the ring: the line read next,
  // the offset in it (its size when the CR that ends it comes next), and the bytes left,
  // CRs counted. Null when there are none.
  const std::vector<std::string>* lines_ = nullptr;
  std::size_t line_ = 0;
  std::size_t at_ = 0;
  std::size_t left_ = 0;

  const std::string& current() const { return (*lines_)[line_]; }
  void take(std::size_t count);
  void nextLine();
  int takeFromLines(char* out, int count);
  int takeLineFromLines(char* out, int limit, bool* ended);
  void copyLinesIn();
};

void CustomConnection::pImpl::take(std::size_t count) {
  at_ += count;
  left_ -= count;
}

// Past the CR of the current line.
void CustomConnection::pImpl::nextLine() {
  --left_;
  at_ = 0;
  if (++line_ == lines_->size()) lines_ = nullptr;
}

int CustomConnection::pImpl::takeFromLines(char* out, int count) {
  int got = 0;
  while (lines_ != nullptr && got < count) {
    const std::string& line = current();
    if (at_ == line.size()) {
      out[got++] = kLineEnd;
      nextLine();
      continue;
    }
    const std::size_t n = std::min(line.size() - at_, static_cast<std::size_t>(count - got));
    std::memcpy(out + got, line.data() + at_, n);
    got += static_cast<int>(n);
    take(n);
  }
  return got;
}

// As RingBuffer::takeLine; a line ends at its CR, or earlier at a line end inside it.
int CustomConnection::pImpl::takeLineFromLines(char* out, int limit, bool* ended) {
  int stored = 0;
  while (lines_ != nullptr && stored < limit) {
    const std::string& line = current();
    if (at_ == line.size()) {
      nextLine();
      *ended = true;
      break;
    }
    const char* from = line.data() + at_;
    const std::size_t room = std::min(line.size() - at_, static_cast<std::size_t>(limit - stored));
    const char* end = findEndOfLine(from, room);
    const std::size_t taken = end != nullptr ? static_cast<std::size_t>(end - from) : room;
    std::memcpy(out + stored, from, taken);
    stored += static_cast<int>(taken);
    take(taken);
    if (end != nullptr) {
      take(1);
      *ended = true;
      break;
    }
  }
  return stored;
}

void CustomConnection::pImpl::copyLinesIn() {
  while (lines_ != nullptr) {
    const std::string& line = current();
    received_.put(line.data() + at_, static_cast<int>(line.size() - at_));
    received_.put(&kLineEnd, 1);
    left_ -= line.size() - at_;
    nextLine();
  }
  left_ = 0;
}

CustomConnection::CustomConnection() : pimpl_(std::make_unique<pImpl>()) {}

CustomConnection::~CustomConnection() = default;

const char* CustomConnection::what() const { return "Not implemented."; }

bool CustomConnection::connect(const char* /*device*/, long /*baudrate*/) { return true; }

void CustomConnection::disconnect() {}

bool CustomConnection::setBaudrate(long baudrate) {
  pimpl_->baudrate_ = baudrate;
  return true;
}

long CustomConnection::baudrate() const { return pimpl_->baudrate_; }

// Nothing consults this: the player reads and writes the connection although it reports
// not connected.
bool CustomConnection::isConnected() const { return false; }

// Every send counts as complete, so the driver's requests go through unchanged.
int CustomConnection::send(const char* /*data*/, int count) { return count; }

// Never waits: an empty ring answers 0 at once, which the protocol reads as a timeout.
int CustomConnection::receive(char* buffer, int count, int /*timeout*/) {
  pImpl& p = *pimpl_;
  const int got = p.received_.get(buffer, count);
  if (got >= count || p.lines_ == nullptr || buffer == nullptr) return got;
  return got + p.takeFromLines(buffer + got, count - got);
}

int CustomConnection::receiveLine(char* buffer, int limit, bool* ended) {
  pImpl& p = *pimpl_;
  const int stored = p.received_.takeLine(buffer, limit, ended);
  if (*ended || stored >= limit || p.lines_ == nullptr) return stored;
  return stored + p.takeLineFromLines(buffer + stored, limit - stored, ended);
}

int CustomConnection::takeLineInPlace(const char** text, int limit) {
  pImpl& p = *pimpl_;
  if (p.lines_ == nullptr || p.received_.size() != 0 || limit < 1) return -1;
  const std::string& line = p.current();
  const char* from = line.data() + p.at_;
  const std::size_t rest = line.size() - p.at_;
  const std::size_t room = static_cast<std::size_t>(limit - 1);
  const char* end = findEndOfLine(from, std::min(rest, room));
  if (end != nullptr) {
    const std::size_t taken = static_cast<std::size_t>(end - from);
    p.take(taken + 1);
    *text = from;
    return static_cast<int>(taken);
  }
  // No line end inside: the line ends at its CR, which must come within the room.
  if (rest > room) return -1;
  p.take(rest);
  p.nextLine();
  *text = from;
  return static_cast<int>(rest);
}

int CustomConnection::peekLineInPlace(const char** text) const {
  const pImpl& p = *pimpl_;
  if (p.lines_ == nullptr || p.received_.size() != 0) return -1;
  const std::string& line = p.current();
  *text = line.data() + p.at_;
  return static_cast<int>(std::min<std::size_t>(line.size() - p.at_, INT_MAX));
}

void CustomConnection::takePeekedLine() {
  pImpl& p = *pimpl_;
  if (p.lines_ == nullptr) return;
  p.take(p.current().size() - p.at_);
  p.nextLine();
}

int CustomConnection::size() {
  const std::size_t total = static_cast<std::size_t>(pimpl_->received_.size()) + pimpl_->left_;
  return static_cast<int>(std::min<std::size_t>(total, INT_MAX));
}

void CustomConnection::flush() {}

void CustomConnection::clear() {
  pimpl_->received_.clear();
  pimpl_->lines_ = nullptr;
  pimpl_->left_ = 0;
}

// The ring is always in front of the lines, so a byte put back goes there.
void CustomConnection::ungetc(char ch) { pimpl_->received_.ungetc(ch); }

void CustomConnection::addReceiveData(const std::string& data) {
  addReceiveData(data.data(), static_cast<int>(data.size()));
}

void CustomConnection::addReceiveData(const char* data, int count) {
  pimpl_->copyLinesIn();
  pimpl_->received_.put(data, count);
}

void CustomConnection::addReceiveLines(const std::vector<std::string>& lines) {
  pImpl& p = *pimpl_;
  p.copyLinesIn();
  if (lines.empty()) return;
  p.lines_ = &lines;
  p.line_ = 0;
  p.at_ = 0;
  p.left_ = 0;
  for (const std::string& line : lines) p.left_ += line.size() + 1;
}

int CustomConnection::capacity() const { return pimpl_->received_.capacity(); }

}  // namespace lumo
