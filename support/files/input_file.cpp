/*
 * Sorts a path by what keeps it from being read: stat settles what it is, then a trial open
 * whether this process may read it. checkReadable reduces that to a status.
 */
#include "files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rimo_files {

namespace {

InputProblem cannotBeRead(int error) {
  return {InputProblem::kUnreadable, error, std::string("cannot be read: ") + std::strerror(error)};
}

}  // namespace

InputProblem inputProblem(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    // ENOTDIR means a file stands where the path needs a folder, as in "a.txt/b"; callers get
    // ENOENT for both.
    if (errno == ENOENT || errno == ENOTDIR)
      return {InputProblem::kMissing, ENOENT, "no such file"};
    return cannotBeRead(errno);
  }
  if (S_ISDIR(status.st_mode)) return {InputProblem::kFolder, EISDIR, "is a folder, not a file"};
  if (!S_ISREG(status.st_mode)) {
    return {InputProblem::kNotRegular, 0, "is not a regular file (a pipe or a device)"};
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cannotBeRead(errno);
  ::close(fd);
  return {};
}

rimo_status::Status checkReadable(const std::string& path) {
  const InputProblem problem = inputProblem(path);
  if (problem.kind == InputProblem::kNone) return rimo_status::Status();
  return rimo_status::Status::usage(problem.text);
}

}  // namespace rimo_files
