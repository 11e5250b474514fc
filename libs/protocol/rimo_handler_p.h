#pragma once

#include <atomic>
#include <string>

#include "protocol/rimo_handler.h"

namespace lumo {

class Connection;

// Shared by the framing, set-up and range-data halves of the handler.
struct RimoHandler::pImpl {
  std::string error_message_ = "no error.";
  Connection* connection_ = nullptr;
  // Written by the capture thread while it reads a continuous stream, read by the thread
  // that switches the laser off: both atomic.
  std::atomic<int> laser_state_{0};  // 0 unknown, 1 on, 2 off
  std::atomic<bool> more_scans_{false};
  // Of the last range-data response; written by the thread that received it.
  RangeReception last_reception_;
};

// The accepted-status list every command of this system passes: {0}.
extern const signed char kAcceptZero[2];

}  // namespace lumo
