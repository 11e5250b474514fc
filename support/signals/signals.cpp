#include "signals/signals.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace rimo_signals {

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};
constexpr int kHandledCount = sizeof kHandled / sizeof kHandled[0];

static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<InterruptFunction>::is_always_lock_free, "read in a signal handler");

// The list of files to remove, in fixed slots: the handler may neither allocate nor lock.
// A slot is filled while it is kBusy and read by the handler only while it is kArmed, so
// the handler never sees half a path. A program writes its outputs one after another; a
// few slots spare are for outputs open at once.
enum SlotState : int { kFree, kBusy, kArmed };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};
};

constexpr int kSlots = 16;
Slot slots[kSlots];

std::atomic<bool> catching{false};
std::atomic<InterruptFunction> interrupt_function{nullptr};
std::atomic<int> interrupts{0};
std::atomic<int> wake_write{-1};
int wake_read = -1;  // made once, under settle_lock

// Guards the dispositions below and their installation; never taken by the handler.
std::mutex settle_lock;
struct sigaction original[kHandledCount];  // each signal's disposition but the handler

bool isInterrupt(int signal_number) {
  for (int interrupt : kInterrupts) {
    if (signal_number == interrupt) return true;
  }
  return false;
}

void removeListedFiles() {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kArmed) ::unlink(slot.path);
  }
}

// As the signal would have ended the program without the handler: its default action,
// taken once the handler returns (the signal stays blocked while the handler runs).
void endBy(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  ::raise(signal_number);
}

extern "C" void onSignal(int signal_number) {
  const int saved_errno = errno;
  if (isInterrupt(signal_number) && catching.load()) {
    const int count = interrupts.fetch_add(1) + 1;
    const int wake = wake_write.load();
    if (wake >= 0) {
      const char byte = 1;
      const ssize_t written = ::write(wake, &byte, 1);
      (void)written;  // a full pipe already wakes its reader
    }
    if (const InterruptFunction function = interrupt_function.load()) function(count);
    errno = saved_errno;
    return;
  }
  removeListedFiles();
  endBy(signal_number);
  errno = saved_errno;
}

// Installs the handler where the present state asks for it, and the original disposition
// elsewhere: the handler takes every signal that would end the program (so that it removes
// the files first), and the interrupts the program catches. The outcome depends on the
// state alone, not on the calls that led to it.
void settle() {
  std::lock_guard<std::mutex> guard(settle_lock);
  for (int i = 0; i < kHandledCount; ++i) {
    // A disposition that is not the handler's was set by someone else since: it is the one
    // to keep.
    struct sigaction current {};
    ::sigaction(kHandled[i], nullptr, &current);
    if (current.sa_handler != onSignal) original[i] = current;
  }
  struct sigaction handler {};
  handler.sa_handler = onSignal;
  handler.sa_flags = SA_RESTART;  // a caught interrupt fails no system call of another thread
  sigemptyset(&handler.sa_mask);
  for (int signal_number : kHandled) sigaddset(&handler.sa_mask, signal_number);
  for (int i = 0; i < kHandledCount; ++i) {
    const bool ends = original[i].sa_handler == SIG_DFL;
    const bool caught = catching && isInterrupt(kHandled[i]);
    ::sigaction(kHandled[i], ends || caught ? &handler : &original[i], nullptr);
  }
}

void drainWakePipe() {
  if (wake_read < 0) return;
  char bytes[64];
  while (::read(wake_read, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

bool removeFileOnSignal(const std::string& path) {
  settle();
  if (path.empty() || path.size() >= PATH_MAX) return false;
  for (Slot& slot : slots) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kBusy)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(kArmed, std::memory_order_release);
    return true;
  }
  return false;
}

void dontRemoveFileOnSignal(const std::string& path) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) != kArmed || path != slot.path) continue;
    int expected = kArmed;
    if (slot.state.compare_exchange_strong(expected, kBusy)) {
      slot.state.store(kFree, std::memory_order_release);
      return;
    }
  }
}

void catchInterrupts(InterruptFunction function) {
  interrupt_function = function;
  catching = true;
  settle();
}

void endOnInterrupts() {
  catching = false;
  interrupt_function = nullptr;
  settle();
  interrupts = 0;
  std::lock_guard<std::mutex> guard(settle_lock);
  drainWakePipe();
}

int interruptCount() { return interrupts; }

int interruptDescriptor() {
  std::lock_guard<std::mutex> guard(settle_lock);
  if (wake_read < 0) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    wake_read = ends[0];
    wake_write = ends[1];
  }
  return wake_read;
}

}  // namespace rimo_signals
