/*
 * Plays a scripted device: each send that goes through releases the next prepared answer into the
 * base connection's receive buffer, and a stream may release more as it is read. One mutex guards
 * the script position, the switches and the buffer, because a capture thread may read while
 * another thread sends. The condition variable links the two sides: a send wakes a reader paused
 * in a stream, and that reader tells waitUntilQuiet that it has run dry.
 */
#include "scripted_line.h"

#include <algorithm>
#include <utility>

namespace {

// How long a read waits for the next send once a stream has used up its answers: a
// scan's time, so that a stop sent meanwhile is what ends the stream.
constexpr std::chrono::milliseconds kStreamPause(100);
// How long the other threads must have been quiet, and how long waitUntilQuiet waits at
// most.
constexpr std::chrono::milliseconds kQuiet(10);
constexpr std::chrono::milliseconds kLongestWait(200);

// A negative count is taken as 0, giving an empty text that matches no command.
bool beginsWith(const char* data, int count, const char* text) {
  const std::string sent(data, static_cast<std::size_t>(std::max(count, 0)));
  return sent.rfind(text, 0) == 0;
}

}  // namespace

ScriptedLine::ScriptedLine(std::vector<std::string> answers) : answers_(std::move(answers)) {}

void ScriptedLine::grantStream(int answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  granted_ = std::max(answers, 0);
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

void ScriptedLine::waitUntilQuiet() {
  std::unique_lock<std::mutex> lock(mutex_);
  const Clock::time_point start = Clock::now();
  const Clock::time_point give_up = start + kLongestWait;
  // A paused reader ends the wait at once. Otherwise each foreign call pushes the quiet point
  // back: one 4 ms after the start moves it from 10 to 14 ms, but never past the 200 ms limit.
  while (!reader_waiting_) {
    const Clock::time_point quiet = std::max(start, last_foreign_) + kQuiet;
    const Clock::time_point now = Clock::now();
    if (now >= quiet || now >= give_up) return;
    changed_.wait_until(lock, std::min(quiet, give_up));
  }
}

bool ScriptedLine::connect(const char* device, long baudrate) {
  std::lock_guard<std::mutex> lock(mutex_);
  return !fail_connect_ && lumo::CustomConnection::connect(device, baudrate);
}

bool ScriptedLine::isConnected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_;
}

bool ScriptedLine::setBaudrate(long baudrate) {
  std::lock_guard<std::mutex> lock(mutex_);
  return !fail_baudrate_ && lumo::CustomConnection::setBaudrate(baudrate);
}

int ScriptedLine::send(const char* data, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (foreign()) last_foreign_ = Clock::now();
  // A failed send uses up no answer and leaves the stream state alone, so a failed "QT" does not
  // end a stream.
  if (fail_sends_) return 0;
  if (beginsWith(data, count, "QT")) {
    streaming_ = false;
  } else if (beginsWith(data, count, "M")) {
    streaming_ = true;
    // The grant is spent on this one stream. After grantStream(2), an "M" command gets its own
    // answer from the send and up to two more from later receives.
    stream_left_ = granted_;
    granted_ = 0;
  }
  takeNextAnswer();
  changed_.notify_all();
  return lumo::CustomConnection::send(data, count);
}

int ScriptedLine::receive(char* buffer, int count, int timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Calls the base size, since this class's own would lock mutex_ a second time and deadlock.
  if (streaming_ && lumo::CustomConnection::size() == 0) {
    if (stream_left_ > 0) {
      --stream_left_;
      takeNextAnswer();
    } else if (foreign()) {
      reader_waiting_ = true;
      changed_.notify_all();
      // Waiting releases the mutex, which lets a send in to stop the stream or add an answer. When
      // the pause runs out, the read goes on with an empty buffer.
      changed_.wait_for(lock, kStreamPause,
                        [this] { return !streaming_ || lumo::CustomConnection::size() > 0; });
      reader_waiting_ = false;
    }
  }
  if (foreign()) last_foreign_ = Clock::now();
  return lumo::CustomConnection::receive(buffer, count, timeout);
}

int ScriptedLine::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lumo::CustomConnection::size();
}

void ScriptedLine::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  lumo::CustomConnection::flush();
}

void ScriptedLine::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lumo::CustomConnection::clear();
}

void ScriptedLine::ungetc(char ch) {
  std::lock_guard<std::mutex> lock(mutex_);
  lumo::CustomConnection::ungetc(ch);
}

// Expects mutex_ to be held by the caller. An empty answer still uses up its turn, which is how
// silence is played; past the end of the script nothing more arrives.
void ScriptedLine::takeNextAnswer() {
  if (next_answer_ >= answers_.size()) return;
  const std::string& answer = answers_[next_answer_++];
  if (!answer.empty()) addReceiveData(answer);
}
