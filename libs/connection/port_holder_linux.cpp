// Who holds a serial port on Linux: /proc/locks names the process of every lock with the
// device and inode of its file, /proc/<pid>/fd the files each process has open.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "port_holder.h"

namespace lumo {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "rimo-record (process 1234)"; the number alone when the name cannot be read.
std::string describe(long pid) {
  std::string name;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::getline(comm, name);
  const std::string process = "process " + std::to_string(pid);
  return name.empty() ? process : name + " (" + process + ")";
}

// A lock's line: "1: FLOCK  ADVISORY  WRITE 7462 00:1e:3 0 EOF"; its file is given as the
// major and minor number (hexadecimal) of its file system's device and its inode.
long lockHolder(const struct stat& file) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    if (!(fields >> number >> kind)) continue;
    // A lock that others wait for is listed with "->" before its kind.
    if (kind == "->" && !(fields >> kind)) continue;
    if (!(fields >> mode >> access >> pid >> where)) continue;
    unsigned major_number = 0, minor_number = 0;
    unsigned long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%lu", &major_number, &minor_number, &inode) != 3) {
      continue;
    }
    if (makedev(major_number, minor_number) == file.st_dev && inode == file.st_ino && pid > 0) {
      return pid;
    }
  }
  return 0;
}

bool hasOpen(const std::string& fd_folder, const struct stat& file) {
  DIR* folder = ::opendir(fd_folder.c_str());
  if (folder == nullptr) return false;  // another user's process, or one that just ended
  bool found = false;
  while (const dirent* entry = ::readdir(folder)) {
    struct stat target {};
    if (entry->d_name[0] == '.') continue;
    if (::stat((fd_folder + "/" + entry->d_name).c_str(), &target) == 0 && sameFile(target, file)) {
      found = true;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

long openHolder(const struct stat& file) {
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return 0;
  long holder = 0;
  while (const dirent* entry = ::readdir(processes)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    if (hasOpen("/proc/" + std::string(entry->d_name) + "/fd", file)) {
      holder = pid;
      break;
    }
  }
  ::closedir(processes);
  return holder;
}

}  // namespace

std::string portHolder(const char* path) {
  struct stat file {};
  if (path == nullptr || ::stat(path, &file) != 0) return std::string();
  long pid = lockHolder(file);
  if (pid == 0) pid = openHolder(file);
  return pid > 0 ? describe(pid) : std::string();
}

}  // namespace lumo
