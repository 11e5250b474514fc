#include <algorithm>
#include <chrono>
#include <cstdio>

#include <lumo/connection/connection.h>
#include <lumo/protocol/receive_result.h>
#include "dax_ctrl_p.h"

namespace lumo {
namespace {

// Requests are formatted into a buffer one byte longer than their template. A value wider
// than its field (a begin index of 10000, times of 100) therefore cuts the request at the
// template's length: it loses its tail and its CR, and the sensor never sees it complete.
constexpr char kSingleTemplate[] = "GDbbbbeeeegg\r";
constexpr char kStreamTemplate[] = "MDbbbbeeeeggstt\r";

std::string singleRequest(int begin, int end, int group) {
  // The same request scan after scan: formatted once while the range stays, as a log's
  // playback asks for every scan it shows.
  struct Last {
    int begin = -1;
    int end = -1;
    int group = -1;
    std::string request;
  };
  thread_local Last last;
  if (last.request.empty() || begin != last.begin || end != last.end || group != last.group) {
    char request[sizeof kSingleTemplate];
    std::snprintf(request, sizeof request, "GD%04d%04d%02d\r", begin, end, group);
    last = Last{begin, end, group, request};
  }
  return last.request;
}

std::string streamRequest(const char* format, int begin, int end, int group, int skip, int times) {
  char request[sizeof kStreamTemplate];
  std::snprintf(request, sizeof request, format, begin, end, group, skip, times);
  return request;
}

// A live line may carry stray lines before the answer to a single shot for this long; each
// costs only itself.
constexpr auto kStrayLinesBeforeAnswer = std::chrono::milliseconds(1000);
// Scans that still come this long after a stop was asked for show that its "QT" was lost.
constexpr auto kScansAfterAStop = std::chrono::milliseconds(1000);

bool sendRequest(RimoHandler& handler, const std::string& request) {
  const int length = static_cast<int>(request.size());
  return handler.send(request.data(), length) == length;
}

// A response that began as one of the sensor's (its echo was a range-data echo, perhaps a
// damaged one) and was given up on: what is left of it is no start of the next response.
bool givenUpInside(const RangeReception& reception) {
  return reception.checksum_line > 0 || reception.invalid_echo;
}

// The stream has really stopped, as far as the response just read tells: the answer to
// "QT" came, or the line stayed silent for the echo's timeout. A stray line, a stray empty
// line or a damaged response is no end.
bool streamEnded(const RimoHandler& handler) {
  const RangeReception reception = handler.lastReception();
  return !handler.moreScans() || (reception.lines == 0 && !reception.closed);
}

}  // namespace

// What the capture read. Kept here, beside the modes that receive: only while the capture
// thread is idle is the handler's report written by no other thread.
RangeReception DaxCtrl::lastReception() const {
  CallGuard guard(pimpl_->call_lock_);
  if (pimpl_->capture_thread_.isRunning()) return RangeReception{};
  return pimpl_->handler_.lastReception();
}

// Single shot.

std::string DaxCtrl::pImpl::RawManualCapture::createCaptureCommand() const {
  return singleRequest(owner_->begin_index_, owner_->end_index_, owner_->group_steps_);
}

int DaxCtrl::pImpl::RawManualCapture::capture(std::vector<long>& data, long* timestamp) {
  RimoHandler& handler = owner_->handler_;
  // Not examined: a laser that stays off shows as a scan that does not come.
  handler.setLaserOutput(true, false);
  // A stray line or the rest of an earlier answer would otherwise be read as this answer,
  // and every later capture would read the answer before its own.
  dropUnrequested(*handler.connection());
  const std::string request = createCaptureCommand();
  if (!sendRequest(handler, request)) {
    owner_->error_message_.set("Send command:" + request + " fail.");
    return -1;
  }
  // A missing or damaged response shows in the count; the handler keeps its own message.
  // On a live line, a stray line before the answer (noise, the remains of an answer given
  // up on) costs only itself: the answer behind it is read.
  const bool live = isLive(*handler.connection());
  // Only a live line waits for the answer behind stray lines: a log played back reads no
  // clock for the scans it shows.
  const auto end = live ? std::chrono::steady_clock::now() + kStrayLinesBeforeAnswer
                        : std::chrono::steady_clock::time_point{};
  do {
    handler.receiveCaptureData(data, timestamp, nullptr);
  } while (handler.lastReception().unknown_echo && live && std::chrono::steady_clock::now() < end);
  // The rest of a damaged answer is read away at once, so that it reaches whoever taps the
  // line whole, as it came; elsewhere (a log played back) the caller drops it.
  if (live && givenUpInside(handler.lastReception())) handler.dropRestOfResponse();
  return static_cast<int>(data.size());
}

void DaxCtrl::pImpl::RawManualCapture::setBufferSize(int) {}

int DaxCtrl::pImpl::RawManualCapture::bufferSize() const { return 1; }

int DaxCtrl::pImpl::RawManualCapture::remainingTimes() { return 0; }

// Continuous.

std::string DaxCtrl::pImpl::RawAutoCapture::createCaptureCommand() const {
  return streamRequest("MD%04d%04d%02d%01d%02d\r", owner_->begin_index_, owner_->end_index_,
                       owner_->group_steps_, owner_->skip_frames_, owner_->times_);
}

int DaxCtrl::pImpl::RawAutoCapture::capture(std::vector<long>& data, long* timestamp) {
  // A thread that has ended (its stream ran out, or its request failed) starts again with a
  // new request.
  if (!owner_->capture_thread_.isRunning()) {
    {
      LockGuard guard(owner_->buffer_lock_);
      owner_->stop_requested_ = false;
      owner_->stream_requested_ = false;
      owner_->quit_lost_ = false;
    }
    owner_->capture_thread_.run(1);
  }
  LockGuard guard(owner_->buffer_lock_);
  owner_->takeCaptureThreadError();
  std::deque<ScanRecord>& buffer = owner_->scan_buffer_;
  if (buffer.empty()) return 0;
  // The caller's previous vector goes back into the record and is released with it.
  data.swap(buffer.front().distances);
  if (timestamp != nullptr) *timestamp = buffer.front().timestamp;
  buffer.pop_front();
  return static_cast<int>(data.size());
}

void DaxCtrl::pImpl::BufferedCapture::setBufferSize(int size) { buffer_size_ = size; }

int DaxCtrl::pImpl::BufferedCapture::bufferSize() const { return buffer_size_; }

int DaxCtrl::pImpl::BufferedCapture::remainingTimes() {
  LockGuard guard(owner_->buffer_lock_);
  return owner_->remaining_times_;
}

// Intensity: a selectable mode that captures nothing. Its request has fixed values and
// never reaches the wire, because only the continuous mode starts the capture thread.

std::string DaxCtrl::pImpl::RawIntensityCapture::createCaptureCommand() const {
  return streamRequest("ME%04d%04d%02d%01d%02d\r", 0, 1, 2, 0, 1);
}

int DaxCtrl::pImpl::RawIntensityCapture::capture(std::vector<long>&, long*) { return -1; }

// The capture thread.

int DaxCtrl::pImpl::captureThread(void* args) {
  pImpl& self = *static_cast<pImpl*>(args);
  // The mode that is current when the thread begins decides the request.
  const std::string request = self.current_capture_->createCaptureCommand();
  // Stopped before it began: there is nothing to end.
  if (self.stopRequested()) return 0;
  // Whatever waits on a live line would be read as the stream's first answer and end it.
  // Dropped without the lock, which capture() takes on the caller's thread: that must not
  // wait for the line to fall quiet (up to a second on a line that babbles). Until the
  // request goes out a stop sends nothing, so the line is the thread's alone meanwhile.
  dropUnrequested(*self.handler_.connection());
  {
    LockGuard guard(self.buffer_lock_);
    if (self.stop_requested_) return 0;
    if (!sendRequest(self.handler_, request)) {
      self.capture_thread_error_ = request + " fail.";
      return -1;
    }
    self.stream_requested_ = true;
  }
  std::vector<long> distances;
  long timestamp = -1;
  int remaining = 100;
  // Every receive ends within the protocol's timeouts. The stream goes on until it has
  // really stopped: a stray line or a damaged response costs only itself, and requesting
  // the stream again for it would lose the scans in flight and start anew. Once a stop is
  // asked for, the first response that is no scan ends the thread; the stop reads away
  // what follows. Scans that go on coming after a stop tell that its "QT" was lost (in
  // noise, or the sensor was deaf for a moment): the thread ends all the same.
  std::chrono::steady_clock::time_point stop_seen{};
  while (true) {
    RimoHandler& handler = self.handler_;
    const int result = handler.receiveCaptureData(distances, &timestamp, &remaining);
    if (result == MxAcknowledge) continue;
    if (result == MxReply || result == MeReply) {
      self.storeScan(distances, timestamp, remaining);
      if (!self.stopRequested()) continue;
      const auto now = std::chrono::steady_clock::now();
      if (stop_seen == std::chrono::steady_clock::time_point{}) stop_seen = now;
      if (now - stop_seen < kScansAfterAStop) continue;
      self.quit_lost_ = true;
      break;
    }
    if (streamEnded(handler) || self.stopRequested()) break;
    if (givenUpInside(handler.lastReception())) handler.dropRestOfResponse();
  }
  return 0;
}

void DaxCtrl::pImpl::storeScan(std::vector<long>& distances, long& timestamp, int remaining) {
  LockGuard guard(buffer_lock_);
  // Trimmed before the append: at most buffer size + 1 records stay, and one when the
  // buffer size is 0 or negative, so the caller always gets the newest scan.
  const long long excess =
      static_cast<long long>(scan_buffer_.size()) - current_capture_->bufferSize();
  if (excess > 0) {
    const auto drop = std::min<long long>(excess, static_cast<long long>(scan_buffer_.size()));
    scan_buffer_.erase(scan_buffer_.begin(), scan_buffer_.begin() + drop);
  }
  scan_buffer_.push_back(ScanRecord{std::move(distances), timestamp});
  distances.clear();
  timestamp = -1;
  remaining_times_ = remaining;
}

bool DaxCtrl::pImpl::stopRequested() {
  LockGuard guard(buffer_lock_);
  return stop_requested_;
}

void DaxCtrl::pImpl::takeCaptureThreadError() {
  if (capture_thread_error_.empty()) return;
  error_message_.set(capture_thread_error_);
  capture_thread_error_.clear();
}

}  // namespace lumo
