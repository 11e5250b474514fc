#include "summary/log_clock.h"

namespace rimo_summary {

namespace {

constexpr long kTimestampWrap = 1L << 24;  // the sensor counts its time stamps in 24 bits

}  // namespace

LogClock::Step LogClock::add(long stamp) {
  if (!started_) {
    started_ = true;
    last_ = stamp;
    unwrapped_ = stamp;
    return Step::kFirst;
  }
  step_ = stamp - last_;
  // A drop by more than half the counter's range is the counter running over, not the time
  // going back.
  if (step_ < -kTimestampWrap / 2) {
    step_ += kTimestampWrap;
    ++wraps_;
  }
  last_ = stamp;
  unwrapped_ += step_;
  return step_ < 0 ? Step::kBack : Step::kForward;
}

}  // namespace rimo_summary
