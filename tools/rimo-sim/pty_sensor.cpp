#include "pty_sensor.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "line_rate.h"

namespace rimo_sim {

namespace {

using Clock = std::chrono::steady_clock;

// Output nobody reads piles up here; past this much a sensor's further output is lost, as
// it would be on a wire nobody listens to.
constexpr size_t kMaxPending = 1 << 20;

std::string systemError(const char* call) {
  return std::string(call) + " failed: " + std::strerror(errno) + ".";
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

struct PtySensor::pImpl {
  explicit pImpl(const SensorConfig& config) : model_(config) {}

  // Guards model_: the sensor's thread works with it, any thread may ask about it.
  mutable std::mutex lock_;
  SensorModel model_;

  // Written before the thread starts and after it has been joined.
  std::string path_;
  std::string error_ = "no error.";
  int master_ = -1;
  // Held open so that the master does not read as hung up while no connection is open.
  int slave_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  Clock::time_point start_;

  // The sensor's thread only.
  std::string pending_;

  bool openTerminal();
  void run();
  long now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  }
  int pollTimeout();
  void takeInput();
  void sendDue();
  void queue(const std::string& text);
  void flushPending();
};

bool PtySensor::pImpl::openTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) {
    error_ = systemError("posix_openpt");
    return false;
  }
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    error_ = systemError("unlockpt");
    return false;
  }
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    error_ = systemError("ptsname");
    return false;
  }
  path_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    error_ = systemError("open");
    return false;
  }
  // Raw from the start: a terminal that echoes would send the sensor's output back to it.
  termios settings{};
  ::tcgetattr(slave_, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(slave_, TCSANOW, &settings);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error_ = systemError("pipe");
    return false;
  }
  return true;
}

int PtySensor::pImpl::pollTimeout() {
  std::lock_guard<std::mutex> hold(lock_);
  const long due = model_.nextDue();
  if (due < 0) return -1;
  return static_cast<int>(std::max(0L, due - now()));
}

void PtySensor::pImpl::takeInput() {
  char bytes[4096];
  const ssize_t got = ::read(master_, bytes, sizeof bytes);
  if (got <= 0) return;
  std::lock_guard<std::mutex> hold(lock_);
  // Bytes sent at another rate than the sensor's arrive as noise it cannot make sense of.
  if (lineRate(master_) != model_.baudrate()) {
    model_.dropPartialLine();
    return;
  }
  queue(model_.receive(std::string(bytes, static_cast<size_t>(got)), now()));
}

void PtySensor::pImpl::sendDue() {
  std::lock_guard<std::mutex> hold(lock_);
  const std::string text = model_.due(now());
  if (lineRate(master_) == model_.baudrate()) queue(text);
}

void PtySensor::pImpl::queue(const std::string& text) {
  if (pending_.size() + text.size() <= kMaxPending) pending_ += text;
}

void PtySensor::pImpl::flushPending() {
  while (!pending_.empty()) {
    const ssize_t written = ::write(master_, pending_.data(), pending_.size());
    if (written <= 0) return;  // full for now: poll says when it takes more
    pending_.erase(0, static_cast<size_t>(written));
  }
}

void PtySensor::pImpl::run() {
  for (;;) {
    pollfd entries[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (!pending_.empty()) entries[0].events |= POLLOUT;
    const int ready = ::poll(entries, 2, pollTimeout());
    if (ready < 0 && errno != EINTR) return;
    if (entries[1].revents != 0) return;
    if (entries[0].revents & POLLIN) takeInput();
    // The slave is held open, so a hang-up should not happen; if it does, do not spin.
    if (entries[0].revents & (POLLHUP | POLLERR | POLLNVAL)) ::poll(nullptr, 0, 10);
    sendDue();
    flushPending();
  }
}

PtySensor::PtySensor(const SensorConfig& config) : pimpl_(new pImpl(config)) {}

PtySensor::~PtySensor() { stop(); }

bool PtySensor::start() {
  if (pimpl_->thread_.joinable()) return true;
  if (!pimpl_->openTerminal()) {
    stop();
    return false;
  }
  pimpl_->start_ = Clock::now();
  pimpl_->thread_ = std::thread([this] { pimpl_->run(); });
  return true;
}

void PtySensor::stop() {
  pImpl& p = *pimpl_;
  if (p.thread_.joinable()) {
    const char stop = 0;
    while (::write(p.wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    p.thread_.join();
  }
  closeFd(p.slave_);
  closeFd(p.master_);
  closeFd(p.wake_[0]);
  closeFd(p.wake_[1]);
  p.pending_.clear();
}

const std::string& PtySensor::devicePath() const { return pimpl_->path_; }

const char* PtySensor::what() const { return pimpl_->error_.c_str(); }

long PtySensor::baudrate() const {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  return pimpl_->model_.baudrate();
}

bool PtySensor::laserOn() const {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  return pimpl_->model_.laserOn();
}

bool PtySensor::streaming() const {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  return pimpl_->model_.streaming();
}

bool PtySensor::timestampMode() const {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  return pimpl_->model_.timestampMode();
}

bool PtySensor::oldProtocol() const {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  return pimpl_->model_.oldProtocol();
}

int PtySensor::scansSent() const {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  return pimpl_->model_.scansSent();
}

std::vector<std::string> PtySensor::commands() const {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  return pimpl_->model_.commands();
}

lumo::SensorParameter PtySensor::parameter() const {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  return pimpl_->model_.parameter();
}

std::vector<long> PtySensor::sceneScan(int n) const {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  return pimpl_->model_.scene().scan(n);
}

}  // namespace rimo_sim
