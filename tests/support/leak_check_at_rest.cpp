#include "leak_check_at_rest.h"

#include <dirent.h>

#include <chrono>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define RIMO_HAS_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIMO_HAS_LEAK_CHECK 1
#endif
#endif

#ifdef RIMO_HAS_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

int threadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

// A thread that has said it is done takes microseconds to go; 50 ms without a change
// means none is on its way out. Gives up after 2 s rather than hang a test.
void waitUntilThreadCountSettles() {
  using Clock = std::chrono::steady_clock;
  const auto give_up = Clock::now() + std::chrono::seconds(2);
  int last = threadCount();
  auto unchanged_since = Clock::now();
  while (Clock::now() - unchanged_since < std::chrono::milliseconds(50) &&
         Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int count = threadCount();
    if (count != last) {
      last = count;
      unchanged_since = Clock::now();
    }
  }
}

}  // namespace

void checkLeaksOnceThreadsRest() {
#ifdef RIMO_HAS_LEAK_CHECK
  waitUntilThreadCountSettles();
  __lsan_do_leak_check();
#endif
}
