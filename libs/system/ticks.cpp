#include <lumo/system/ticks.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <thread>

#include "ticks_p.h"

namespace lumo {

namespace {

int msecsOfDayNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return msecsOfDay(now.tv_sec, now.tv_nsec);
}

// Atomic although nothing in the library sets it from a second thread: a sleeping thread
// reads it while another may change it.
std::atomic<double> delay_scale{1.0};

}  // namespace

int msecsOfDay(std::time_t seconds, long nanoseconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  // A leap second (tm_sec 60) is folded into the last second of the day.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return ((local.tm_hour * 60 + local.tm_min) * 60 + second) * 1000 +
         static_cast<int>(nanoseconds / 1000000);
}

// The count runs on the local time of day, not on a monotonic clock: it keeps the basis its
// users were written against, so it falls back by 86400000 when the local clock passes
// midnight, and changes of the local clock show in it.
int ticks() {
  static const int start = msecsOfDayNow();  // initialised once, thread-safely
  return msecsOfDayNow() - start;
}

int scaledDelay(int msec, double scale) {
  const double product = static_cast<double>(msec) * scale;
  if (std::isnan(product)) return 0;
  if (product >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (product <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(product);
}

void delay(int msec) {
  const int scaled = scaledDelay(msec, delay_scale.load());
  if (scaled <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(scaled));
}

void setDelayScale(double scale) { delay_scale.store(scale); }

}  // namespace lumo
