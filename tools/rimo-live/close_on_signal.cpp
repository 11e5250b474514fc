#include "close_on_signal.h"

#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>

#include "signals/signals.h"

// A signal handler may do next to nothing: the caught signal wakes the descriptor, and the
// event loop, which watches it, closes the window.
struct CloseOnSignal::pImpl {
  std::unique_ptr<QSocketNotifier> notifier;
};

CloseOnSignal::CloseOnSignal(QWidget& window) : pimpl_(std::make_unique<pImpl>()) {
  const int wake = rimo_signals::interruptDescriptor();
  if (wake < 0) return;
  pimpl_->notifier = std::make_unique<QSocketNotifier>(wake, QSocketNotifier::Read);
  QObject::connect(pimpl_->notifier.get(), &QSocketNotifier::activated, &window, [&window, wake] {
    char bytes[16];
    while (::read(wake, bytes, sizeof bytes) > 0) {
    }
    window.close();
  });
  rimo_signals::catchInterrupts();
}

CloseOnSignal::~CloseOnSignal() {
  if (!pimpl_->notifier) return;
  rimo_signals::endOnInterrupts();
  pimpl_->notifier.reset();
}
