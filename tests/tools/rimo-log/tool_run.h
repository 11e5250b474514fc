#pragma once

// Runs rimo-log as a user would, with a bounded wait: its exit status and what it wrote on
// standard output and standard error. A run that does not end in time is killed and
// reported as status -2, so that a hang fails the test instead of holding it.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

struct ToolRun {
  int status = -1;  // the exit status; -1 killed by a signal, -2 did not end in time
  std::string out;
  std::string err;
};

inline std::string readWhole(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// Runs program (a path, or a name looked up in PATH) with args in folder, without a display
// when no_display. Standard output goes to `into` when one is named (/dev/full), and out
// stays empty then.
inline ToolRun runProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder, bool no_display = false, int timeout_s = 60,
                          const std::string& into = "") {
  const std::string out_path = into.empty() ? folder + "/.stdout" : into;
  const std::string err_path = folder + "/.stderr";
  const pid_t child = fork();
  if (child == 0) {
    const int out =
        ::open(out_path.c_str(), O_WRONLY | O_CREAT | (into.empty() ? O_TRUNC : 0), 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || ::chdir(folder.c_str()) != 0) _exit(125);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (no_display) {
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
    }
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(&name[0]);
    std::vector<std::string> copies = args;
    for (auto& arg : copies) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    ::execvp(name.c_str(), argv.data());
    _exit(127);
  }
  ToolRun run;
  if (child < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      run.status = -2;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (run.status != -2) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (into.empty()) run.out = readWhole(out_path);
  run.err = readWhole(err_path);
  if (into.empty()) ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  return run;
}

// Runs RIMO_LOG_TOOL with args in folder, as runProgram does.
inline ToolRun runTool(const std::vector<std::string>& args, const std::string& folder,
                       bool no_display = false, int timeout_s = 60, const std::string& into = "") {
  return runProgram(RIMO_LOG_TOOL, args, folder, no_display, timeout_s, into);
}
