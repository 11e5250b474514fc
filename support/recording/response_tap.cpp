#include "recording/response_tap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

namespace rimo_recording {

namespace {

using Clock = std::chrono::steady_clock;

long long nowMsec() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct ResponseSplitter::pImpl {
  pImpl(ResponseListener& listener, EchoTest is_echo)
      : listener_(listener), is_echo_(std::move(is_echo)) {}

  ResponseListener& listener_;
  const EchoTest is_echo_;
  Response lines_;
  std::string line_;
  // Of the line being read, also when it is not stored: tells its end from an empty line.
  std::size_t line_bytes_ = 0;
  std::size_t response_bytes_ = 0;
  // Too long, or cut by silence: read on to its end, then dropped.
  bool dropping_ = false;
  // Lines that answer no request were dropped since the last response began.
  bool stray_ = false;

  void lineEnd();
  void keepLine();
  void drop(Dropped what) { listener_.responseDropped(what); }
  void tellStray() {
    if (stray_) drop(Dropped::StrayLine);
    stray_ = false;
  }
  void reset() {
    lines_.clear();
    line_.clear();
    line_bytes_ = 0;
    response_bytes_ = 0;
    dropping_ = false;
  }
};

// A line of a response, or the first one when it is an echo; before an echo it is stray.
void ResponseSplitter::pImpl::keepLine() {
  if (!lines_.empty() || !is_echo_ || is_echo_(line_)) {
    if (lines_.empty()) tellStray();
    lines_.push_back(std::move(line_));
    return;
  }
  stray_ = true;
  response_bytes_ = 0;
}

void ResponseSplitter::pImpl::lineEnd() {
  if (line_bytes_ > 0) {
    if (!dropping_) keepLine();
    line_.clear();
    line_bytes_ = 0;
    return;
  }
  // An empty line: the end of the response, or a stray line end between responses.
  if (!lines_.empty() && !dropping_) listener_.responseReceived(lines_);
  tellStray();
  reset();
}

ResponseSplitter::ResponseSplitter(ResponseListener& listener, EchoTest is_echo)
    : pimpl_(std::make_unique<pImpl>(listener, std::move(is_echo))) {}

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
      self.stray_ = false;
      self.drop(Dropped::TooLong);
      continue;
    }
    self.line_ += ch;
  }
}

void ResponseSplitter::abandon() {
  if (!pimpl_->lines_.empty()) pimpl_->drop(Dropped::CutOff);
  pimpl_->tellStray();
  pimpl_->reset();
}

void ResponseSplitter::abandonToItsEnd() {
  const bool begun = !pimpl_->lines_.empty() || pimpl_->line_bytes_ > 0;
  const bool dropping = pimpl_->dropping_;
  if (!pimpl_->lines_.empty()) pimpl_->drop(Dropped::CutOff);
  pimpl_->reset();
  pimpl_->dropping_ = begun || dropping;
}

bool ResponseSplitter::inResponse() const {
  return pimpl_->line_bytes_ > 0 || !pimpl_->lines_.empty() || pimpl_->dropping_;
}

// The names of the commands sent through the tap: an echo begins with one.
class SentCommands {
 public:
  void note(const char* data, int count) {
    std::lock_guard<std::mutex> hold(lock_);
    bool line_start = true;
    for (int i = 0; i + 1 < count; ++i) {
      if (line_start && !lumo::isEndOfLine(data[i]) && !lumo::isEndOfLine(data[i + 1])) {
        names_.insert(std::string(data + i, 2));
      }
      line_start = lumo::isEndOfLine(data[i]);
    }
  }

  bool echoes(const std::string& line) const {
    std::lock_guard<std::mutex> hold(lock_);
    return line.size() >= 2 && names_.count(line.substr(0, 2)) > 0;
  }

  void forget() {
    std::lock_guard<std::mutex> hold(lock_);
    names_.clear();
  }

 private:
  // Guards names_: the capture thread sends its request while the owner's thread sends a
  // stop, and the receiving thread asks.
  mutable std::mutex lock_;
  std::set<std::string> names_;
};

struct ResponseTap::pImpl {
  pImpl(lumo::Connection& line, ResponseListener& listener)
      : line_(line), splitter_(listener, [this](const std::string& text) {
          return !lumo::isLive(line_) || sent_.echoes(text);
        }) {}

  lumo::Connection& line_;
  SentCommands sent_;
  ResponseSplitter splitter_;
  // Bytes put back in front of the line's received bytes, which were copied when they came
  // the first time. Touched by the receiving thread only.
  int put_back_ = 0;
  // Written by the receiving thread, read by any.
  std::atomic<std::uint64_t> bytes_received_{0};
  std::atomic<long long> last_byte_{nowMsec()};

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
  pImpl& self = *pimpl_;
  self.forget();
  self.sent_.forget();
  self.bytes_received_ = 0;
  self.last_byte_ = nowMsec();
  return self.line_.connect(device, baudrate);
}

void ResponseTap::disconnect() {
  pimpl_->line_.disconnect();
  pimpl_->forget();
}

bool ResponseTap::setBaudrate(long baudrate) { return pimpl_->line_.setBaudrate(baudrate); }

long ResponseTap::baudrate() const { return pimpl_->line_.baudrate(); }

bool ResponseTap::isConnected() const { return pimpl_->line_.isConnected(); }

int ResponseTap::send(const char* data, int count) {
  if (data != nullptr && count > 0) pimpl_->sent_.note(data, count);
  return pimpl_->line_.send(data, count);
}

int ResponseTap::receive(char* buffer, int count, int timeout) {
  pImpl& self = *pimpl_;
  const int got = self.line_.receive(buffer, count, timeout);
  if (got > 0) {
    const int again = std::min(self.put_back_, got);
    self.put_back_ -= again;
    if (got > again) {
      self.bytes_received_ += static_cast<std::uint64_t>(got - again);
      self.last_byte_ = nowMsec();
    }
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

std::uint64_t ResponseTap::bytesReceived() const { return pimpl_->bytes_received_; }

long ResponseTap::msecSinceLastByte() const {
  return static_cast<long>(nowMsec() - pimpl_->last_byte_);
}

}  // namespace rimo_recording
