#include "close_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// A signal handler may do next to nothing: it writes a byte, and the event loop, which
// watches the other end, closes the window.
int signal_pipe[2] = {-1, -1};

extern "C" void noteSignal(int) {
  const char byte = 1;
  const ssize_t written = ::write(signal_pipe[1], &byte, 1);
  (void)written;  // a full pipe already holds a signal that closes the window
}

}  // namespace

struct CloseOnSignal::pImpl {
  struct sigaction earlier[kSignalCount] = {};
  std::unique_ptr<QSocketNotifier> notifier;
};

CloseOnSignal::CloseOnSignal(QWidget& window) : pimpl_(std::make_unique<pImpl>()) {
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  pimpl_->notifier = std::make_unique<QSocketNotifier>(signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(pimpl_->notifier.get(), &QSocketNotifier::activated, &window, [&window] {
    char bytes[16];
    while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
    }
    window.close();
  });
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(kSignals[i], &action, &pimpl_->earlier[i]);
  }
}

CloseOnSignal::~CloseOnSignal() {
  if (!pimpl_->notifier) return;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &pimpl_->earlier[i], nullptr);
  pimpl_->notifier.reset();
  ::close(signal_pipe[0]);
  ::close(signal_pipe[1]);
  signal_pipe[0] = signal_pipe[1] = -1;
}
