#pragma once

// A program under test run as a process of its own, its standard output and error into a
// file, with every wait for it bounded: one that does not end in time is killed and the
// wait says so.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class ChildProgram {
 public:
  // Starts program with the arguments; what it prints goes to messages_path.
  ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& messages_path)
      : messages_path_(messages_path) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, messages_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }

  ~ChildProgram() {
    if (pid_ > 0 && status_ == kRunning) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool started() const { return pid_ > 0; }

  void signal(int signal_number) {
    if (pid_ > 0 && status_ == kRunning) ::kill(pid_, signal_number);
  }

  // The exit status; kNotEnded when it did not end within seconds (it is killed then), or
  // kSignalled when a signal ended it.
  int wait(int seconds) {
    if (pid_ <= 0) return kNotEnded;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (status_ == kRunning) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled;
        break;
      }
      if (std::chrono::steady_clock::now() >= end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        status_ = kNotEnded;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
  }

  // What it printed so far.
  std::string messages() const {
    std::ostringstream text;
    text << std::ifstream(messages_path_, std::ios::binary).rdbuf();
    return text.str();
  }

  static constexpr int kNotEnded = -1;
  static constexpr int kSignalled = -2;

 private:
  static constexpr int kRunning = -3;
  std::string messages_path_;
  pid_t pid_ = -1;
  int status_ = kRunning;
};
