/*
 * Plays script answers into the base connection's receive data, from which the base class then
 * serves reads. A send moves the script on by one answer, and so does a read on an empty line
 * while a stream still has answers granted. The overrides take the one mutex and note the calling
 * thread first, so the count of readers is kept under the same lock as the stream's state. One
 * condition variable joins both sides: steps, sends and leaving readers wake whoever waits, be it
 * the paused reader or the owner.
 */
#include "scripted_line.h"

#include <algorithm>
#include <utility>

namespace {

// Guards against a hang only: no wait of the line lasts this long unless the code it drives
// is stuck, and a session does not rely on it.
constexpr std::chrono::seconds kHangGuard(2);

bool beginsWith(const char* data, int count, const char* text) {
  const std::string sent(data, static_cast<std::size_t>(std::max(count, 0)));
  return sent.rfind(text, 0) == 0;
}

}  // namespace

// Marks a thread other than the owner's as a reader of a line for as long as it lives: its
// end, when the controller's capture thread returns, is what tells the line it has gone.
struct ReaderPresence {
  const ScriptedLine* line = nullptr;
  ~ReaderPresence() {
    // Runs at thread exit and locks the line, so the line must outlive any other thread that used
    // it.
    if (line != nullptr) const_cast<ScriptedLine*>(line)->readerLeft();
  }
};

namespace {
thread_local ReaderPresence presence;
}  // namespace

ScriptedLine::ScriptedLine(std::vector<std::string> answers) : answers_(std::move(answers)) {}

void ScriptedLine::grantStream(int answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  granted_ = std::max(answers, 0);
}

void ScriptedLine::setPauseSteps(int steps) {
  std::lock_guard<std::mutex> lock(mutex_);
  pause_steps_ = steps;
}

void ScriptedLine::setLive(bool live) {
  std::lock_guard<std::mutex> lock(mutex_);
  live_ = live;
}

void ScriptedLine::failSends(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_sends_ = fail;
}

void ScriptedLine::failConnect(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_connect_ = fail;
}

void ScriptedLine::failBaudrate(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_baudrate_ = fail;
}

void ScriptedLine::step() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++steps_;
  changed_.notify_all();
}

void ScriptedLine::readerMayStart() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A reader already counted returns early from noteCaller() and would not clear the flag again,
  // so it is set only when there is none.
  if (readers_ == 0) reader_expected_ = true;
}

void ScriptedLine::noReader() {
  std::lock_guard<std::mutex> lock(mutex_);
  reader_expected_ = false;
}

void ScriptedLine::waitUntilQuiet() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The expected flag covers the gap between a thread's start and its first call, when a count of
  // 0 would pass for quiet.
  changed_.wait_for(lock, kHangGuard,
                    [this] { return reader_waiting_ || (readers_ == 0 && !reader_expected_); });
}

bool ScriptedLine::connect(const char* device, long baudrate) {
  std::lock_guard<std::mutex> lock(mutex_);
  noteCaller();
  return !fail_connect_ && lumo::CustomConnection::connect(device, baudrate);
}

bool ScriptedLine::isConnected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  noteCaller();
  return live_;
}

bool ScriptedLine::setBaudrate(long baudrate) {
  std::lock_guard<std::mutex> lock(mutex_);
  noteCaller();
  return !fail_baudrate_ && lumo::CustomConnection::setBaudrate(baudrate);
}

int ScriptedLine::send(const char* data, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  noteCaller();
  ++sends_;
  // A failed send is still counted, which ends a pause, but it uses up no answer and leaves the
  // stream as it was.
  if (fail_sends_) {
    changed_.notify_all();
    return 0;
  }
  if (beginsWith(data, count, "QT")) {
    streaming_ = false;
  } else if (beginsWith(data, count, "M")) {
    streaming_ = true;
    stream_reader_ = std::this_thread::get_id();
    // With 2 granted, the stream gets 3 answers: one from this send, two from reads that find the
    // line empty. The grant is then spent.
    stream_left_ = granted_;
    granted_ = 0;
  }
  takeNextAnswer();
  changed_.notify_all();
  return lumo::CustomConnection::send(data, count);
}

int ScriptedLine::receive(char* buffer, int count, int timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  noteCaller();
  if (streaming_ && lumo::CustomConnection::size() == 0) {
    if (stream_left_ > 0) {
      --stream_left_;
      // Only the requesting thread pauses, and never the owner: it would be waiting for steps that
      // it makes itself.
      takeNextAnswer();
    } else if (foreign() && std::this_thread::get_id() == stream_reader_) {
      pauseStream(lock);
    }
  }
  return lumo::CustomConnection::receive(buffer, count, timeout);
}

// The stream's reader between two scans: until a send (a stop, most likely) comes, the
// pause's steps have passed, or the stream has ended.
void ScriptedLine::pauseStream(std::unique_lock<std::mutex>& lock) {
  const long sends = sends_;
  // At step 10 a pause of 3 ends at step 13, and a pause of 0 at once.
  const long until = pause_steps_ < 0 ? -1 : steps_ + pause_steps_;
  reader_waiting_ = true;
  changed_.notify_all();
  // The wait releases the mutex, so the owner can send or step meanwhile.
  changed_.wait_for(lock, kHangGuard, [&] {
    return sends_ != sends || !streaming_ || lumo::CustomConnection::size() > 0 ||
           (until >= 0 && steps_ >= until);
  });
  reader_waiting_ = false;
}

int ScriptedLine::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  noteCaller();
  return lumo::CustomConnection::size();
}

void ScriptedLine::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  noteCaller();
  lumo::CustomConnection::flush();
}

void ScriptedLine::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  noteCaller();
  lumo::CustomConnection::clear();
}

void ScriptedLine::ungetc(char ch) {
  std::lock_guard<std::mutex> lock(mutex_);
  noteCaller();
  lumo::CustomConnection::ungetc(ch);
}

void ScriptedLine::noteCaller() const {
  // The owner is ruled out first, so its own presence stays null and its exit reports nothing.
  if (!foreign() || presence.line == this) return;
  presence.line = this;
  ++readers_;
  reader_expected_ = false;
}

void ScriptedLine::readerLeft() {
  std::lock_guard<std::mutex> lock(mutex_);
  --readers_;
  changed_.notify_all();
}

void ScriptedLine::takeNextAnswer() {
  // A script that has run out is silence; an empty answer is too, but it uses up its turn.
  if (next_answer_ >= answers_.size()) return;
  const std::string& answer = answers_[next_answer_++];
  if (!answer.empty()) addReceiveData(answer);
}
