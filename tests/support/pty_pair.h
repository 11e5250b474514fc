#pragma once

// A bare pseudo-terminal for tests of the serial connection: the test plays the device
// on the master side while the connection opens the slave's path.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

class PtyPair {
 public:
  PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) == 0) path_ = name;
  }
  ~PtyPair() { close(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0 && !path_.empty(); }
  const std::string& path() const { return path_; }

  // Plays the device: bytes that the connection will receive.
  void write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t now = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (now <= 0) return;
      done += static_cast<size_t>(now);
    }
  }

  // What the connection sent, as far as it arrives within timeout ms of silence.
  std::string read(int timeout) {
    std::string bytes;
    pollfd entry{master_, POLLIN, 0};
    while (::poll(&entry, 1, timeout) > 0 && (entry.revents & POLLIN)) {
      char chunk[256];
      const ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
  }

  // True once the slave side is closed by everyone who had it open.
  bool slaveClosed(int timeout) {
    pollfd entry{master_, POLLIN, 0};
    return ::poll(&entry, 1, timeout) > 0 && (entry.revents & POLLHUP);
  }

  // The slave's settings, as the connection left them.
  termios settings() const {
    termios settings{};
    ::tcgetattr(master_, &settings);
    return settings;
  }

  // The device vanishes.
  void close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string path_;
};

// Polls condition every millisecond until it holds or timeout ms have passed.
inline bool eventually(const std::function<bool()>& condition, int timeout = 2000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline long msecSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}
