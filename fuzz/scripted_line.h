#pragma once

// A sensor line whose answers come from a script, for the controller's session harness.
// Every send takes the script's next answer onto the line. While a continuous request is
// in force (from a send that begins with "M" until one of "QT"), a read that finds the
// line empty takes the next answer too, as many as the script granted that stream; once
// they are used up, a read on any thread but the owner's waits a little for the next send,
// as a sensor between two scans would. Every access is locked: the controller's capture
// thread reads while its owner sends.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <lumo/connection/custom_connection.h>

class ScriptedLine : public lumo::CustomConnection {
 public:
  // The answers in the order they are sent; an empty one is silence. The thread that
  // makes the line is its owner.
  explicit ScriptedLine(std::vector<std::string> answers);

  // The next continuous request's stream takes this many answers after its own.
  void grantStream(int answers);
  void setLive(bool live);       // what isConnected() reports
  void failSends(bool fail);     // sends report that nothing went out
  void failConnect(bool fail);   // connect reports failure
  void failBaudrate(bool fail);  // setBaudrate reports failure
  // Waits until the other threads are waiting for a send or have been quiet for a while;
  // bounded, so that it returns whatever they do.
  void waitUntilQuiet();

  bool connect(const char* device, long baudrate) override;
  bool isConnected() const override;
  bool setBaudrate(long baudrate) override;
  int send(const char* data, int count) override;
  int receive(char* buffer, int count, int timeout) override;
  int size() override;
  void flush() override;
  void clear() override;
  void ungetc(char ch) override;

 private:
  using Clock = std::chrono::steady_clock;

  void takeNextAnswer();  // the caller holds mutex_
  bool foreign() const { return std::this_thread::get_id() != owner_; }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const std::thread::id owner_ = std::this_thread::get_id();
  std::vector<std::string> answers_;
  std::size_t next_answer_ = 0;
  int granted_ = 0;  // for the next stream
  bool streaming_ = false;
  int stream_left_ = 0;  // answers the running stream may still take
  bool reader_waiting_ = false;
  Clock::time_point last_foreign_{};  // the last send or read of another thread
  bool live_ = false;
  bool fail_sends_ = false;
  bool fail_connect_ = false;
  bool fail_baudrate_ = false;
};
