#pragma once

// A sensor line whose answers come from a script, for the controller's session harness.
// Every send takes the script's next answer onto the line. While a continuous request is
// in force (from a send that begins with "M" until one of "QT"), a read that finds the
// line empty takes the next answer too, as many as the script granted that stream; once
// they are used up, the reader of the stream pauses, as a sensor between two scans would,
// so that a stop sent meanwhile is what ends the stream. Every access is locked: the
// controller's capture thread reads while its owner sends.
//
// The line keeps time of its own, counted in the owner's steps (step()), not in
// milliseconds: nothing waits for a clock, so that a session runs as fast as the code it
// drives. A pause lasts until the next send, or, when set, for that many steps; the owner's
// wait for the capture thread ends as soon as the thread pauses or has ended. A real bound
// on each wait only guards against a hang (a thread that never comes, a path that waits
// for no step); nothing relies on it.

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
  // A stream's pause lasts this many of the owner's steps at most; negative: until a send.
  void setPauseSteps(int steps);
  void setLive(bool live);       // what isConnected() reports
  void failSends(bool fail);     // sends report that nothing went out
  void failConnect(bool fail);   // connect reports failure
  void failBaudrate(bool fail);  // setBaudrate reports failure

  // The owner begins its next step: the line's time moves on by one.
  void step();
  // The owner may just have started the controller's capture thread (a capture in the
  // continuous mode went through), or knows that none runs (a stop, a connect, a change of
  // mode has waited for it).
  void readerMayStart();
  void noReader();
  // Waits until the capture thread pauses in a stream or has ended; returns at once when
  // none runs.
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
  friend struct ReaderPresence;

  void takeNextAnswer();  // the caller holds mutex_
  bool foreign() const { return std::this_thread::get_id() != owner_; }
  // Counts the calling thread among the readers on its first call; the caller holds mutex_.
  void noteCaller() const;
  void readerLeft();
  void pauseStream(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  const std::thread::id owner_ = std::this_thread::get_id();
  std::vector<std::string> answers_;
  std::size_t next_answer_ = 0;
  int granted_ = 0;  // for the next stream
  bool streaming_ = false;
  std::thread::id stream_reader_;  // the thread that requested the running stream
  int stream_left_ = 0;            // answers the running stream may still take
  int pause_steps_ = -1;
  long steps_ = 0;           // the owner's steps so far: the line's time
  long sends_ = 0;           // every send so far, of any thread
  mutable int readers_ = 0;  // threads other than the owner's that use the line now
  mutable bool reader_expected_ = false;
  bool reader_waiting_ = false;
  bool live_ = false;
  bool fail_sends_ = false;
  bool fail_connect_ = false;
  bool fail_baudrate_ = false;
};
