// The serial port on POSIX systems: termios for the line, poll for the read timeouts.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "port_holder.h"
#include "serial_port.h"

namespace lumo {

namespace {

using Clock = std::chrono::steady_clock;

struct Speed {
  long rate;
  speed_t code;
};

// Standard rates only: a rate the line does not support is refused, not rounded.
constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},         {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},     {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

bool speedCode(long rate, speed_t* code) {
  for (const Speed& speed : kSpeeds) {
    if (speed.rate == rate) {
      *code = speed.code;
      return true;
    }
  }
  return false;
}

std::string sentence(int error_number) { return std::string(std::strerror(error_number)) + "."; }

// A port that another program holds: named when it can be found.
std::string busy(const char* path) {
  const std::string holder = portHolder(path);
  return holder.empty() ? "device busy: another program has it open."
                        : "device busy: " + holder + " has it open.";
}

int msecUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// -1 for "no limit", else the smaller of the two limits.
int nearer(int wait, int limit) { return (wait < 0 || limit < wait) ? limit : wait; }

void makeRaw(termios& settings, speed_t speed) {
  settings.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | INPCK);
  settings.c_oflag &= ~OPOST;
  settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // Sensors drive no handshake lines: with hardware flow control on, every write would
  // wait for a clear-to-send that never comes.
  settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  cfsetispeed(&settings, speed);
  cfsetospeed(&settings, speed);
}

}  // namespace

struct SerialPort::pImpl {
  // Written by open and close only, which never run beside a read or a write.
  int fd_ = -1;
  // Written and read by the receiving thread only.
  ReadTimeouts timeouts_;
  // Set by the receiving thread, read by any.
  std::atomic<bool> hung_up_{false};
  // Written by open and setLine.
  std::string error_;

  int readNow(char* buffer, int count);
  bool waitReadable(int wait);
  void markHungUp() { hung_up_ = true; }
};

// Bytes already queued, > 0; 0 when none are; -1 when the device went away.
int SerialPort::pImpl::readNow(char* buffer, int count) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, static_cast<size_t>(count));
    if (got > 0) return static_cast<int>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // End of file on a terminal, or EIO: the other side is gone.
    markHungUp();
    return -1;
  }
}

// False when the wait ran out or the device went away.
bool SerialPort::pImpl::waitReadable(int wait) {
  pollfd entry{fd_, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, wait);
    if (ready > 0) {
      if (entry.revents & POLLIN) return true;
      // A pseudo-terminal whose master closed reports POLLHUP without data, at once and
      // forever: treating it as readable would spin.
      markHungUp();
      return false;
    }
    if (ready == 0) return false;
    if (errno != EINTR) {
      markHungUp();
      return false;
    }
  }
}

SerialPort::SerialPort() : pimpl_(std::make_unique<pImpl>()) {}

SerialPort::~SerialPort() { close(); }

bool SerialPort::open(const char* path) {
  close();
  // Non-blocking, so that a port without carrier does not hold the open; the reads wait
  // in poll instead.
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    pimpl_->error_ = errno == EBUSY ? busy(path) : sentence(errno);
    return false;
  }
  if (!::isatty(fd)) {
    pimpl_->error_ = errno == ENOTTY ? "not a serial port." : sentence(errno);
    ::close(fd);
    return false;
  }
  // The lock before anything changes the terminal: a second program on the port must
  // leave the first one's line as it is. The exclusive flag keeps out programs that take
  // no lock, but not one with administrator rights, which the kernel lets through; the
  // lock keeps out every program that takes one, as serial programs on Linux do.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    pimpl_->error_ = error == EWOULDBLOCK ? busy(path) : sentence(error);
    return false;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    pimpl_->error_ = sentence(errno);
    ::close(fd);
    return false;
  }
  // Start with an empty input queue, as a freshly opened port has. A terminal that someone
  // else keeps open (a simulator holding its pseudo-terminal) would otherwise still hold
  // what arrived for the last user, such as the answer to a laser-off sent on leaving.
  ::tcflush(fd, TCIFLUSH);
  pimpl_->fd_ = fd;
  pimpl_->hung_up_ = false;
  return true;
}

void SerialPort::close() {
  if (pimpl_->fd_ < 0) return;
  // The exclusive flag belongs to the terminal, not to this descriptor: left set, it would
  // lock out the next open while anyone else still holds the terminal.
  ::ioctl(pimpl_->fd_, TIOCNXCL);
  ::close(pimpl_->fd_);
  pimpl_->fd_ = -1;
}

bool SerialPort::isOpen() const { return pimpl_->fd_ >= 0; }

bool SerialPort::setLine(long baudrate) {
  speed_t speed;
  if (!speedCode(baudrate, &speed)) {
    pimpl_->error_ = "baudrate " + std::to_string(baudrate) + " is not supported.";
    return false;
  }
  termios settings{};
  if (::tcgetattr(pimpl_->fd_, &settings) != 0) {
    pimpl_->error_ = sentence(errno);
    return false;
  }
  const termios before = settings;
  makeRaw(settings, speed);
  if (::tcsetattr(pimpl_->fd_, TCSANOW, &settings) != 0) {
    pimpl_->error_ = sentence(errno);
    return false;
  }
  // tcsetattr succeeds when any one of the changes took; a driver that kept its old rate
  // must not pass for one that runs at the new one.
  termios applied{};
  if (::tcgetattr(pimpl_->fd_, &applied) != 0 || cfgetospeed(&applied) != speed) {
    ::tcsetattr(pimpl_->fd_, TCSANOW, &before);
    pimpl_->error_ = "baudrate " + std::to_string(baudrate) + " is not supported by the device.";
    return false;
  }
  return true;
}

void SerialPort::setQueueSizes(int, int) {
  // Terminal drivers size their queues themselves.
}

void SerialPort::setReadTimeouts(const ReadTimeouts& timeouts) { pimpl_->timeouts_ = timeouts; }

int SerialPort::queued() {
  int count = 0;
  if (pimpl_->fd_ < 0 || ::ioctl(pimpl_->fd_, FIONREAD, &count) != 0) return 0;
  return count;
}

int SerialPort::read(char* buffer, int count) {
  if (pimpl_->fd_ < 0 || count <= 0) return 0;
  const ReadTimeouts& timeouts = pimpl_->timeouts_;
  const Clock::time_point start = Clock::now();
  const bool total_limit = timeouts.multiplier > 0 || timeouts.constant > 0;
  const Clock::time_point total_deadline =
      start + std::chrono::milliseconds(static_cast<long long>(timeouts.multiplier) * count +
                                        timeouts.constant);
  Clock::time_point last_byte = start;

  int got = 0;
  while (got < count) {
    int wait = -1;
    if (total_limit) wait = msecUntil(total_deadline);
    if (timeouts.interval > 0 && got > 0) {
      wait = nearer(wait, msecUntil(last_byte + std::chrono::milliseconds(timeouts.interval)));
    }
    if (!pimpl_->hung_up_) {
      const int now = pimpl_->readNow(buffer + got, count - got);
      if (now > 0) {
        got += now;
        last_byte = Clock::now();
        continue;
      }
      if (now == 0 && wait != 0 && pimpl_->waitReadable(wait)) continue;
    }
    if (pimpl_->hung_up_ && wait > 0) {
      // Nothing can come any more: sit out the timeout like a silent line would, so that
      // callers that poll for data do not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    break;
  }
  return got;
}

int SerialPort::write(const char* data, int count) {
  if (pimpl_->fd_ < 0 || count <= 0) return 0;
  int written = 0;
  while (written < count) {
    const ssize_t now = ::write(pimpl_->fd_, data + written, static_cast<size_t>(count - written));
    if (now > 0) {
      written += static_cast<int>(now);
      continue;
    }
    if (now < 0 && errno == EINTR) continue;
    if (now < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The output queue is full. A line that takes nothing for a second is stuck; the
      // short count tells the caller.
      pollfd entry{pimpl_->fd_, POLLOUT, 0};
      if (::poll(&entry, 1, 1000) > 0 && (entry.revents & POLLOUT)) continue;
    }
    break;
  }
  return written;
}

void SerialPort::discardInput() {
  if (pimpl_->fd_ >= 0) ::tcflush(pimpl_->fd_, TCIFLUSH);
}

bool SerialPort::hungUp() const { return pimpl_->hung_up_; }

const std::string& SerialPort::error() const { return pimpl_->error_; }

}  // namespace lumo
