#pragma once

// The time of a log's scans as one clock, from their recorded time stamps: the sensor counts
// milliseconds in 24 bits, so its stamp wraps every 4.66 hours, and a log may also step back
// in time where two recordings were put together or the sensor restarted.

namespace rimo_summary {

class LogClock {
 public:
  enum class Step {
    kFirst,    // the first stamp
    kForward,  // on from the last, perhaps across a wrap
    kBack,     // back in time: a new stretch of the log begins
  };

  // The next scan's time stamp as recorded.
  Step add(long stamp);
  // From the last stamp to the one added last [ms], a wrap counted as the time it covers;
  // negative for a step back, 0 for the first.
  long step() const { return step_; }
  // The stamp added last with the time of the wraps before it [ms].
  long long unwrapped() const { return unwrapped_; }
  int wraps() const { return wraps_; }

 private:
  bool started_ = false;
  long last_ = 0;
  long step_ = 0;
  long long unwrapped_ = 0;
  int wraps_ = 0;
};

}  // namespace rimo_summary
