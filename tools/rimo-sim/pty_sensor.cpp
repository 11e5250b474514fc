#include "pty_sensor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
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

rimo_status::Status systemError(const char* call) {
  return rimo_status::Status::problem(std::string(call) + " failed: " + std::strerror(errno) + ".");
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

struct PtySensor::pImpl {
  explicit pImpl(const SensorConfig& config) : model_(config) {}

  // Guards model_ and the line's extras below: the sensor's thread works with them, any
  // thread may ask about them.
  mutable std::mutex lock_;
  SensorModel model_;

  // Bytes inject() put here for the sensor's thread to send, and how far it has got.
  std::string injected_;
  long injections_asked_ = 0;
  long injections_sent_ = 0;
  std::condition_variable injection_sent_;
  // What babble() keeps sending, every babble_period_ ms from babble_next_ (clock ms).
  std::string babble_;
  int babble_period_ = 0;
  long babble_next_ = 0;
  bool silent_ = false;

  // Written before the thread starts and after it has been joined.
  std::string path_;
  int master_ = -1;
  // Held open so that the master does not read as hung up while no connection is open.
  int slave_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  Clock::time_point start_;
  std::atomic<bool> stopping_{false};

  // The sensor's thread only; its size, for any thread, in pending_size_.
  std::string pending_;
  std::atomic<std::size_t> pending_size_{0};
  long injections_queued_ = 0;

  rimo_status::Status openTerminal();
  void run();
  long now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  }
  int pollTimeout();
  void takeInput();
  void sendDue();
  void queueExtras(long clock);
  void queue(const std::string& text);
  void flushPending();
  void noteInjectionsSent();
  void wake();
};

rimo_status::Status PtySensor::pImpl::openTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) {
    return systemError("posix_openpt");
  }
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    return systemError("unlockpt");
  }
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    return systemError("ptsname");
  }
  path_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    return systemError("open");
  }
  // Raw from the start: a terminal that echoes would send the sensor's output back to it.
  termios settings{};
  ::tcgetattr(slave_, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(slave_, TCSANOW, &settings);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    return systemError("pipe");
  }
  return rimo_status::Status();
}

int PtySensor::pImpl::pollTimeout() {
  std::lock_guard<std::mutex> hold(lock_);
  long due = silent_ ? -1 : model_.nextDue();
  if (babble_period_ > 0 && (due < 0 || babble_next_ < due)) due = babble_next_;
  if (due < 0) return -1;
  return static_cast<int>(std::max(0L, due - now()));
}

void PtySensor::pImpl::takeInput() {
  char bytes[4096];
  const ssize_t got = ::read(master_, bytes, sizeof bytes);
  if (got <= 0) return;
  std::lock_guard<std::mutex> hold(lock_);
  // Bytes sent at another rate than the sensor's arrive as noise it cannot make sense of.
  if (silent_ || lineRate(master_) != model_.baudrate()) {
    model_.dropPartialLine();
    return;
  }
  queue(model_.receive(std::string(bytes, static_cast<size_t>(got)), now()));
}

void PtySensor::pImpl::sendDue() {
  std::lock_guard<std::mutex> hold(lock_);
  const long clock = now();
  if (!silent_) {
    const std::string text = model_.due(clock);
    if (lineRate(master_) == model_.baudrate()) queue(text);
  }
  queueExtras(clock);
}

// Noise knows no line rate: it goes out whatever the rate. The caller holds lock_.
void PtySensor::pImpl::queueExtras(long clock) {
  if (babble_period_ > 0 && clock >= babble_next_) {
    queue(babble_);
    babble_next_ = clock + babble_period_;
  }
  if (injections_queued_ < injections_asked_) {
    queue(injected_);
    injected_.clear();
    injections_queued_ = injections_asked_;
  }
}

void PtySensor::pImpl::queue(const std::string& text) {
  if (pending_.size() + text.size() <= kMaxPending) pending_ += text;
  pending_size_ = pending_.size();
}

void PtySensor::pImpl::flushPending() {
  while (!pending_.empty()) {
    const ssize_t written = ::write(master_, pending_.data(), pending_.size());
    if (written <= 0) return;  // full for now: poll says when it takes more
    pending_.erase(0, static_cast<size_t>(written));
    pending_size_ = pending_.size();
  }
}

// Tells inject() once everything it asked for has been written.
void PtySensor::pImpl::noteInjectionsSent() {
  if (!pending_.empty()) return;
  std::lock_guard<std::mutex> hold(lock_);
  if (injections_sent_ == injections_queued_) return;
  injections_sent_ = injections_queued_;
  injection_sent_.notify_all();
}

void PtySensor::pImpl::wake() {
  const char byte = 0;
  while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
  }
}

void PtySensor::pImpl::run() {
  for (;;) {
    pollfd entries[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (!pending_.empty()) entries[0].events |= POLLOUT;
    const int ready = ::poll(entries, 2, pollTimeout());
    if (ready < 0 && errno != EINTR) return;
    if (entries[1].revents != 0) {
      char bytes[64];
      while (::read(wake_[0], bytes, sizeof bytes) > 0) {
      }
      if (stopping_) return;
    }
    if (entries[0].revents & POLLIN) takeInput();
    // The slave is held open, so a hang-up should not happen; if it does, do not spin.
    if (entries[0].revents & (POLLHUP | POLLERR | POLLNVAL)) ::poll(nullptr, 0, 10);
    sendDue();
    flushPending();
    noteInjectionsSent();
  }
}

PtySensor::PtySensor(const SensorConfig& config) : pimpl_(std::make_unique<pImpl>(config)) {}

PtySensor::~PtySensor() { stop(); }

rimo_status::Status PtySensor::start() {
  if (pimpl_->thread_.joinable()) return rimo_status::Status();
  const rimo_status::Status opened = pimpl_->openTerminal();
  if (!opened.ok()) {
    stop();
    return opened;
  }
  pimpl_->start_ = Clock::now();
  pimpl_->stopping_ = false;
  pimpl_->thread_ = std::thread([this] { pimpl_->run(); });
  return rimo_status::Status();
}

void PtySensor::stop() {
  pImpl& p = *pimpl_;
  if (p.thread_.joinable()) {
    p.stopping_ = true;
    p.wake();
    p.thread_.join();
  }
  closeFd(p.slave_);
  closeFd(p.master_);
  closeFd(p.wake_[0]);
  closeFd(p.wake_[1]);
  p.pending_.clear();
  p.pending_size_ = 0;
}

void PtySensor::inject(const std::string& bytes) {
  pImpl& p = *pimpl_;
  if (!p.thread_.joinable()) return;
  std::unique_lock<std::mutex> hold(p.lock_);
  p.injected_ += bytes;
  const long ticket = ++p.injections_asked_;
  p.wake();
  // Capped, so that a line nobody reads (its buffer full) cannot hold the caller.
  p.injection_sent_.wait_for(hold, std::chrono::seconds(5),
                             [&] { return p.injections_sent_ >= ticket; });
}

void PtySensor::babble(const std::string& bytes, int period_msec) {
  pImpl& p = *pimpl_;
  {
    std::lock_guard<std::mutex> hold(p.lock_);
    p.babble_ = bytes;
    p.babble_period_ = bytes.empty() ? 0 : std::max(period_msec, 1);
    p.babble_next_ = 0;  // at once
  }
  if (p.thread_.joinable()) p.wake();
}

void PtySensor::setFaults(const LineFaults& faults) {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  pimpl_->model_.setFaults(faults);
}

void PtySensor::restart(long baudrate) {
  {
    std::lock_guard<std::mutex> hold(pimpl_->lock_);
    pimpl_->model_.restart(baudrate);
  }
  if (pimpl_->thread_.joinable()) pimpl_->wake();
}

void PtySensor::setSilent(bool silent) {
  {
    std::lock_guard<std::mutex> hold(pimpl_->lock_);
    pimpl_->silent_ = silent;
  }
  if (pimpl_->thread_.joinable()) pimpl_->wake();
}

int PtySensor::unreadBytes() const {
  pImpl& p = *pimpl_;
  std::lock_guard<std::mutex> hold(p.lock_);
  int waiting = 0;
  // The sensor's output not yet written counts first: a scan is counted as sent when it is
  // queued, just before it is written. Then the slave's input queue, which is the
  // terminal's, whoever else has it open.
  const std::size_t unwritten = p.pending_size_;
  if (p.slave_ >= 0) ::ioctl(p.slave_, FIONREAD, &waiting);
  return waiting + static_cast<int>(unwritten);
}

const std::string& PtySensor::devicePath() const { return pimpl_->path_; }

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

long PtySensor::scanTimestamp(int n) const {
  std::lock_guard<std::mutex> hold(pimpl_->lock_);
  return pimpl_->model_.scanTimestamp(n);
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
