#pragma once

// Ctrl-C, a closed terminal and kill close the window as its close button does, so that a
// recording that runs is finished and kept, instead of the program ending where it stands.

#include <memory>

class QWidget;

class CloseOnSignal {
 public:
  // From now on SIGINT, SIGTERM and SIGHUP close window (signals/signals.h catches them).
  explicit CloseOnSignal(QWidget& window);
  // The signals end the program again.
  ~CloseOnSignal();
  CloseOnSignal(const CloseOnSignal&) = delete;
  CloseOnSignal& operator=(const CloseOnSignal&) = delete;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};
