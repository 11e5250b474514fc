/*
 * Streams a log line by line and hands each laser scan to a callback, so memory holds one line and
 * one scan at a time. A compressed log is read from a gzip child process through a pipe, a plain
 * one directly; both then take the same loop. The child's exit status is known only at the end, so
 * scans may have been delivered before a problem is returned.
 */
#include "carmen/carmen_log.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace rimo_carmen {
namespace {

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// gzip -dc PATH with its output on a pipe; the path goes to gzip as one argument, never
// through a shell.
FILE* openDecompressed(const std::string& path, pid_t& child) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return nullptr;
  }
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execlp("gzip", "gzip", "-dc", "--", path.c_str(), static_cast<char*>(nullptr));
    // Reached only when gzip could not be started; the nonzero status becomes the caller's
    // problem. _exit leaves the stdio buffers inherited from the parent unwritten.
    _exit(127);
  }
  // With this end still open here, the reader would never see the end of the file.
  close(fds[1]);
  return fdopen(fds[0], "r");
}

// Whole lines of any length out of a stream.
bool readLine(FILE* in, std::string& line) {
  line.clear();
  char chunk[4096];
  while (std::fgets(chunk, sizeof chunk, in) != nullptr) {
    line += chunk;
    if (line.back() == '\n') return true;
  }
  // A last line without a newline still counts.
  return !line.empty();
}

}  // namespace

bool parseLaserLine(const std::string& line, LaserScan& scan) {
  // FLASER count r1 .. rcount x y theta odom_x odom_y odom_theta ipc_timestamp host
  // logger_timestamp
  std::istringstream in(line);
  std::string kind;
  int count = 0;
  // The count is limited before it sizes the vector.
  if (!(in >> kind >> count) || kind != "FLASER" || count <= 0 || count > 100000) return false;
  scan.ranges_m.resize(count);
  for (double& range : scan.ranges_m) in >> range;
  double pose[6];
  for (double& value : pose) in >> value;
  in >> scan.timestamp_s;
  // A failed read sticks in the stream, so one check covers all values. On false, scan may be
  // partly overwritten.
  return static_cast<bool>(in);
}

rimo_status::Status forEachLaserScan(const std::string& path,
                                     const std::function<void(const LaserScan&)>& on_scan) {
  const bool compressed = endsWith(path, ".gz");
  pid_t child = -1;
  FILE* in = compressed ? openDecompressed(path, child) : std::fopen(path.c_str(), "r");
  if (in == nullptr) {
    return rimo_status::Status::problem(path + ": " + std::strerror(errno) + ".");
  }
  std::string line;
  LaserScan scan;
  while (readLine(in, line)) {
    if (parseLaserLine(line, scan)) on_scan(scan);
  }
  std::fclose(in);
  if (!compressed) return rimo_status::Status();
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return rimo_status::Status();
  return rimo_status::Status::problem(path + ": not a readable gzip file.");
}

}  // namespace rimo_carmen
