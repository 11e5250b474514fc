#pragma once

// A piece of a test run in a child process of its own, for what ends a process (signals):
// how it ended, with the wait for it bounded. A child that does not end in time is killed
// and said to have hung.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

struct ChildEnd {
  bool hung = false;
  int signal = 0;  // the signal that ended it, or 0 when it exited
  int status = 0;  // its exit status, when it exited

  std::string text() const {
    if (hung) return "did not end";
    if (signal != 0) return "ended by signal " + std::to_string(signal);
    return "exited with " + std::to_string(status);
  }
};

// Runs body in a child, which exits with what body returns; core files are not written.
template <typename Body>
ChildEnd runForked(Body body, int seconds = 30) {
  const pid_t child = ::fork();
  if (child == 0) {
    const struct rlimit no_core {};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::_exit(body());
  }
  ChildEnd end;
  if (child < 0) {
    end.hung = true;
    return end;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      end.hung = true;
      return end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
  return end;
}
