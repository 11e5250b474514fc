#include "recording/response_tap.h"

#include <algorithm>

namespace rimo_recording {

struct ResponseSplitter::pImpl {
  explicit pImpl(ResponseListener& listener) : listener_(listener) {}

  ResponseListener& listener_;
  Response lines_;
  std::string line_;
  // Of the line being read, also when it is not stored: tells its end from an empty line.
  std::size_t line_bytes_ = 0;
  std::size_t response_bytes_ = 0;
  // Too long, or cut by silence: read on to its end, then dropped.
  bool dropping_ = false;

  void lineEnd();
  void reset() {
    lines_.clear();
    line_.clear();
    line_bytes_ = 0;
    response_bytes_ = 0;
    dropping_ = false;
  }
};

void ResponseSplitter::pImpl::lineEnd() {
  if (line_bytes_ > 0) {
    if (!dropping_) lines_.push_back(std::move(line_));
    line_.clear();
    line_bytes_ = 0;
    return;
  }
  // An empty line: the end of the response, or a stray line end between responses.
  if (!lines_.empty() && !dropping_) listener_.responseReceived(lines_);
  reset();
}

ResponseSplitter::ResponseSplitter(ResponseListener& listener)
    : pimpl_(std::make_unique<pImpl>(listener)) {}

ResponseSplitter::~ResponseSplitter() = default;

void ResponseSplitter::take(const char* bytes, int count) {
  pImpl& self = *pimpl_;
  for (int i = 0; i < count; ++i) {
    const char ch = bytes[i];
    if (lumo::isEndOfLine(ch)) {
      self.lineEnd();
      continue;
    }
    ++self.line_bytes_;
    if (self.dropping_) continue;
    if (++self.response_bytes_ > kLongestResponse) {
      self.dropping_ = true;
      self.lines_.clear();
      self.line_.clear();
      continue;
    }
    self.line_ += ch;
  }
}

void ResponseSplitter::abandon() { pimpl_->reset(); }

void ResponseSplitter::abandonToItsEnd() {
  const bool begun = inResponse();
  pimpl_->reset();
  pimpl_->dropping_ = begun;
}

bool ResponseSplitter::inResponse() const {
  return pimpl_->line_bytes_ > 0 || !pimpl_->lines_.empty() || pimpl_->dropping_;
}

struct ResponseTap::pImpl {
  pImpl(lumo::Connection& line, ResponseListener& listener) : line_(line), splitter_(listener) {}

  lumo::Connection& line_;
  ResponseSplitter splitter_;
  // Bytes put back in front of the line's received bytes, which were copied when they came
  // the first time. Touched by the receiving thread only.
  int put_back_ = 0;

  void forget() {
    splitter_.abandon();
    put_back_ = 0;
  }
};

ResponseTap::ResponseTap(lumo::Connection& line, ResponseListener& listener)
    : pimpl_(std::make_unique<pImpl>(line, listener)) {}

ResponseTap::~ResponseTap() = default;

const char* ResponseTap::what() const { return pimpl_->line_.what(); }

bool ResponseTap::connect(const char* device, long baudrate) {
  pimpl_->forget();
  return pimpl_->line_.connect(device, baudrate);
}

void ResponseTap::disconnect() {
  pimpl_->line_.disconnect();
  pimpl_->forget();
}

bool ResponseTap::setBaudrate(long baudrate) { return pimpl_->line_.setBaudrate(baudrate); }

long ResponseTap::baudrate() const { return pimpl_->line_.baudrate(); }

bool ResponseTap::isConnected() const { return pimpl_->line_.isConnected(); }

int ResponseTap::send(const char* data, int count) { return pimpl_->line_.send(data, count); }

int ResponseTap::receive(char* buffer, int count, int timeout) {
  pImpl& self = *pimpl_;
  const int got = self.line_.receive(buffer, count, timeout);
  if (got > 0) {
    const int again = std::min(self.put_back_, got);
    self.put_back_ -= again;
    self.splitter_.take(buffer + again, got - again);
  } else if (timeout != 0) {
    // The line stayed silent as long as the reader was willing to wait: the reader ends the
    // line there, and the response with it. Whatever of it comes later is a fragment.
    self.splitter_.abandonToItsEnd();
  }
  return got;
}

int ResponseTap::size() { return pimpl_->line_.size(); }

void ResponseTap::flush() { pimpl_->line_.flush(); }

void ResponseTap::clear() {
  pimpl_->line_.clear();
  pimpl_->forget();
}

void ResponseTap::ungetc(char ch) {
  pimpl_->line_.ungetc(ch);
  ++pimpl_->put_back_;
}

}  // namespace rimo_recording
