#pragma once

// A program under test run as a process of its own, its standard output and error into a
// file, with every wait for it bounded: one that does not end in time is killed and the
// wait says so. A server or node the test starts can be tied to the test's life.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// How a ChildProgram is started. Tied, it ends (by SIGTERM, which the programs under test end
// cleanly on) when the thread that started it does, so that a test that crashes leaves it not
// running: for servers and nodes that would otherwise run on. In a group of its own, a
// kill (the end of a wait that timed out, the destructor, killGroup) ends the group.
struct ChildStart {
  bool tied = false;
  bool own_group = false;
};

class ChildProgram {
 public:
  using Start = ChildStart;

  // Starts program with the arguments; what it prints goes to messages_path.
  ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& messages_path, Start start = Start())
      : messages_path_(messages_path), own_group_(start.own_group) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    if (start.tied || start.own_group) {
      forkTied(argv, start);
      return;
    }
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
      ::kill(target(), SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void signal(int signal_number) {
    if (pid_ > 0 && status_ == kRunning) ::kill(pid_, signal_number);
  }

  // Whether it still runs.
  bool running() {
    int status = 0;
    if (pid_ > 0 && status_ == kRunning && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled;
    }
    return pid_ > 0 && status_ == kRunning;
  }

  // What is left of a group of its own, after the program itself has ended.
  void killGroup() {
    if (pid_ > 0 && own_group_) ::kill(-pid_, SIGKILL);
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
        ::kill(target(), SIGKILL);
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

  pid_t target() const { return own_group_ ? -pid_ : pid_; }

  void forkTied(const std::vector<char*>& argv, Start start) {
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ != 0) return;
    // Only calls that are safe between fork and exec in a process with threads.
    if (start.tied) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(126);  // the test ended before the line above
    }
    if (start.own_group) ::setpgid(0, 0);
    const int out = ::open(messages_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) ::_exit(125);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  std::string messages_path_;
  bool own_group_ = false;
  pid_t pid_ = -1;
  int status_ = kRunning;
};
