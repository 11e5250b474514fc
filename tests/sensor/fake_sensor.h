#pragma once

// A sensor behind the in-memory connection, for the controller's tests. It answers the
// commands it is sent from a script, records them, and can hold back every read until a
// given command arrives or the test releases it, so that a test knows what the capture
// thread has seen when it looks. Unlike the in-memory connection it locks every access to
// its received bytes, because its answers are pushed by whichever thread sends.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include "encoder/rimo_encoder.h"

class FakeSensor : public lumo::CustomConnection {
 public:
  // Every later send of a command that begins with `command` pushes these bytes; the
  // longest such beginning wins ("GD" answers every single-shot request).
  void answer(const std::string& command, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[command] = bytes;
  }
  void forget(const std::string& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.erase(command);
  }

  // Bytes already on the line.
  void push(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    addReceiveData(bytes);
  }

  // Reads wait until release() or until `command` is sent. Waiting is capped so that a
  // failing test ends instead of hanging; no test relies on the cap.
  void holdReads(const std::string& command = "") {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
    release_on_ = command;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    released_.notify_all();
  }

  // Sends report that nothing went out.
  void failSends(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    fail_sends_ = fail;
  }

  // Waits until a command beginning with `beginning` has been sent, capped like reads.
  void waitForSent(const std::string& beginning) {
    std::unique_lock<std::mutex> lock(mutex_);
    sent_changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const std::string& command : sent_) {
        if (command.compare(0, beginning.size(), beginning) == 0) return true;
      }
      return false;
    });
  }

  // A sensor that streams while a request beginning with `request` is in force: the
  // request pushes `start`, every read that finds nothing pushes `scan` again, and "QT"
  // ends the stream. A stream nobody ends stops after `limit` scans and counts as run away.
  void streamOn(const std::string& request, const std::string& start, const std::string& scan,
                int limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    stream_request_ = request;
    stream_start_ = start;
    stream_scan_ = scan;
    stream_limit_ = limit;
  }
  // The next `count` "QT" requests are lost on the way: the stream goes on, unanswered.
  void loseQuits(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    quits_to_lose_ = count;
  }
  bool ranAway() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ran_away_;
  }

  std::vector<std::string> sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  void forgetSent() {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.clear();
  }

  int send(const char* data, int count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string command(data, static_cast<size_t>(count));
    sent_.push_back(command);
    sent_changed_.notify_all();
    if (fail_sends_) return 0;
    const std::string key = command.substr(0, command.find('\r'));
    if (key == "QT" && quits_to_lose_ > 0) {
      --quits_to_lose_;
      return lumo::CustomConnection::send(data, count);
    }
    if (key == "QT") streaming_ = false;
    const std::string* bytes = nullptr;
    size_t matched = 0;
    for (const auto& [beginning, answer] : answers_) {
      if (key.compare(0, beginning.size(), beginning) == 0 && beginning.size() >= matched) {
        bytes = &answer;
        matched = beginning.size();
      }
    }
    if (bytes != nullptr) addReceiveData(*bytes);
    if (!stream_request_.empty() && key.compare(0, stream_request_.size(), stream_request_) == 0) {
      streaming_ = true;
      streamed_ = 0;
      addReceiveData(stream_start_);
    }
    if (held_ && key == release_on_) {
      held_ = false;
      released_.notify_all();
    }
    return lumo::CustomConnection::send(data, count);
  }

  int receive(char* buffer, int count, int timeout) override {
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
    if (streaming_ && lumo::CustomConnection::size() == 0) {
      if (streamed_ < stream_limit_) {
        ++streamed_;
        addReceiveData(stream_scan_);
      } else {
        streaming_ = false;
        ran_away_ = true;
      }
    }
    return lumo::CustomConnection::receive(buffer, count, timeout);
  }

  int size() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return lumo::CustomConnection::size();
  }

  void clear() override {
    std::lock_guard<std::mutex> lock(mutex_);
    lumo::CustomConnection::clear();
  }

  void ungetc(char ch) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lumo::CustomConnection::ungetc(ch);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::condition_variable sent_changed_;
  std::map<std::string, std::string> answers_;
  std::vector<std::string> sent_;
  bool held_ = false;
  std::string release_on_;
  bool fail_sends_ = false;
  std::string stream_request_;
  std::string stream_start_;
  std::string stream_scan_;
  int stream_limit_ = 0;
  bool streaming_ = false;
  int streamed_ = 0;
  bool ran_away_ = false;
  int quits_to_lose_ = 0;
};

// Answers for a sensor with the player's parameters at 115200 baud.
inline void answerHandshake(
    FakeSensor& sensor, const lumo::SensorParameter& parameter = rimo_encoder::defaultParameter()) {
  sensor.answer("QT", rimo_encoder::wire(rimo_encoder::simpleResponse("QT")));
  sensor.answer("BM", rimo_encoder::wire(rimo_encoder::simpleResponse("BM")));
  sensor.answer("PP", rimo_encoder::wire(rimo_encoder::parameterResponse(parameter)));
}
