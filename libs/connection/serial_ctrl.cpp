#include <lumo/connection/serial_ctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include <lumo/connection/ring_buffer.h>
#include <lumo/system/ticks.h>
#include "serial_port.h"

namespace lumo {

namespace {

// The device path has always been built in a buffer of this size, NUL included. A name
// whose path does not fit is refused: a cut name could open some other device.
constexpr int kPathBufferSize = 28;

// No read from the port asks for more than this.
constexpr int kStagingSize = 4096;

constexpr int kInputQueueSize = 16384;
constexpr int kOutputQueueSize = 4096;

// The three read timeouts for a read that may have to wait `timeout` ms (see the table in
// serial_port.h for what each does).
ReadTimeouts timeoutsFor(int timeout) {
  if (timeout > 0) return {timeout, 2, timeout};
  if (timeout == 0) return {0, 2, 0};
  return {0, 0, 0};
}

// A CR LF pair ends one line, as in a log file, where a sensor that ends its lines so would
// otherwise end a response after its echo: the LF straight after a CR is dropped, also when
// the two come in different reads. after_cr carries the last byte's state from read to read.
int foldCrLf(char* bytes, int count, bool& after_cr) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const char ch = bytes[i];
    if (!(after_cr && ch == '\n')) bytes[kept++] = ch;
    after_cr = ch == '\r';
  }
  return kept;
}

bool devicePath(const char* device, char (&path)[kPathBufferSize]) {
  const char* format = device[0] == '/' ? "%s" : "/dev/%s";
  const int length = std::snprintf(path, sizeof path, format, device);
  return length >= 0 && length < kPathBufferSize;
}

}  // namespace

struct SerialCtrl::pImpl {
  // Written by connect and setBaudrate, on the owner's thread.
  std::string error_message_ = "no error.";
  // Set by whichever thread receives (the capture thread while a stream runs), so that
  // what() can be read meanwhile without a race.
  std::atomic<bool> hung_up_{false};
  SerialPort port_;
  // Touched by the receiving thread only; send never looks at it.
  RingBuffer received_;
  bool after_cr_ = false;  // the last byte read from the port was a CR
  long baudrate_ = 0;
  bool report_open_failures_ = true;

  bool openPort(const char* device);
  void fillReceived(int count, int timeout);
  void takeQueued();
  int readInto(int count);
  void noteHangUp();
};

bool SerialCtrl::pImpl::openPort(const char* device) {
  char path[kPathBufferSize];
  if (device == nullptr) {
    error_message_ = "no device name.";
    if (report_open_failures_) std::fprintf(stderr, "open failed: no device name\n");
    return false;
  }
  if (!devicePath(device, path)) {
    error_message_ = "device name too long.";
    if (report_open_failures_) {
      std::fprintf(stderr, "device name too long (its path may have at most %d characters): %s\n",
                   kPathBufferSize - 1, device);
    }
    return false;
  }
  if (!port_.open(path)) {
    // Saying why here, not "no error.", is what lets the controller's message explain a
    // failed connect.
    error_message_ = port_.error();
    if (report_open_failures_) std::fprintf(stderr, "open failed: %s\n", device);
    return false;
  }
  after_cr_ = false;
  return true;
}

// Reads up to count bytes from the port into the ring, through the staging buffer.
int SerialCtrl::pImpl::readInto(int count) {
  char staging[kStagingSize];
  const int got = port_.read(staging, std::min(count, kStagingSize));
  if (got > 0) received_.put(staging, foldCrLf(staging, got, after_cr_));
  noteHangUp();
  // What the port gave, the folded LF counted: the callers compare it with what they asked.
  return got;
}

void SerialCtrl::pImpl::noteHangUp() {
  if (port_.hungUp()) hung_up_ = true;
}

// Whatever the port holds now, without waiting (size and clear).
void SerialCtrl::pImpl::takeQueued() {
  if (!port_.isOpen()) return;
  const int queued = port_.queued();
  int request = kStagingSize;
  if (queued < kStagingSize) {
    request = queued;
    port_.setReadTimeouts(timeoutsFor(0));
    delay(1);
  }
  readInto(request);
}

void SerialCtrl::pImpl::fillReceived(int count, int timeout) {
  if (count == 0 && timeout == 0) {
    takeQueued();
    return;
  }
  for (;;) {
    const int held = received_.size();
    if (held >= count) return;
    const int chunk = std::min(count - held, kStagingSize);
    if (!port_.isOpen()) return;
    int request = chunk;
    const int queued = port_.queued();
    if (chunk > queued) {
      // Only a read that has to wait gets new timeouts; the pause lets a line that is just
      // starting to answer queue a few more bytes first.
      port_.setReadTimeouts(timeoutsFor(timeout));
      if (timeout == 0) request = queued;
      delay(1);
    }
    if (readInto(request) != chunk) return;
  }
}

SerialCtrl::SerialCtrl() : pimpl_(std::make_unique<pImpl>()) {}

SerialCtrl::~SerialCtrl() { disconnect(); }

const char* SerialCtrl::what() const {
  return pimpl_->hung_up_ ? "device hung up." : pimpl_->error_message_.c_str();
}

bool SerialCtrl::hungUp() const { return pimpl_->hung_up_; }

bool SerialCtrl::connect(const char* device, long baudrate) {
  if (isConnected()) disconnect();
  // A new line starts with a clean slate; a failure below says why.
  pimpl_->error_message_ = "no error.";
  pimpl_->hung_up_ = false;
  if (!pimpl_->openPort(device)) return false;
  pimpl_->port_.setQueueSizes(kInputQueueSize, kOutputQueueSize);
  if (!pimpl_->port_.setLine(baudrate)) {
    // An open port at a rate it does not run at would only pretend to work.
    pimpl_->error_message_ = pimpl_->port_.error();
    pimpl_->port_.close();
    return false;
  }
  pimpl_->baudrate_ = baudrate;
  return true;
}

void SerialCtrl::disconnect() {
  if (isConnected()) pimpl_->port_.close();
}

bool SerialCtrl::setBaudrate(long baudrate) {
  if (!isConnected()) return false;
  if (!pimpl_->port_.setLine(baudrate)) {
    pimpl_->error_message_ = pimpl_->port_.error();
    return false;
  }
  pimpl_->baudrate_ = baudrate;
  return true;
}

long SerialCtrl::baudrate() const { return pimpl_->baudrate_; }

bool SerialCtrl::isConnected() const { return pimpl_->port_.isOpen(); }

int SerialCtrl::send(const char* data, int count) {
  if (data == nullptr || count <= 0) return 0;
  return pimpl_->port_.write(data, count);
}

int SerialCtrl::receive(char* buffer, int count, int timeout) {
  if (buffer == nullptr || count <= 0) return 0;
  pimpl_->fillReceived(count, timeout);
  return pimpl_->received_.get(buffer, count);
}

int SerialCtrl::size() {
  pimpl_->fillReceived(0, 0);
  return pimpl_->received_.size();
}

void SerialCtrl::flush() {}

void SerialCtrl::reportOpenFailures(bool on) { pimpl_->report_open_failures_ = on; }

void SerialCtrl::clear() {
  flush();
  pimpl_->fillReceived(0, 0);
  // One staging read takes at most 4096 bytes; the driver may hold more than that, and
  // none of it may survive a clear.
  pimpl_->port_.discardInput();
  pimpl_->received_.clear();
  pimpl_->after_cr_ = false;
}

void SerialCtrl::ungetc(char ch) { pimpl_->received_.ungetc(ch); }

}  // namespace lumo
