#pragma once

#include <string>

#include "status/status.h"

namespace rimo_files {

// What keeps a path from being read, for callers that answer each case differently (the
// Python bindings raise a different exception for each).
struct InputProblem {
  enum Kind {
    kNone,        // a regular file that opens for reading
    kMissing,     // no such file
    kFolder,      // a folder
    kNotRegular,  // a pipe, a device, a socket
    kUnreadable,  // stat or open failed: error holds errno
  };
  Kind kind = kNone;
  int error = 0;     // errno of kUnreadable (and ENOENT, EISDIR for the two above)
  std::string text;  // as checkReadable says it
};

// Whether path names a file to read from: ok when it is a regular file that opens for
// reading, otherwise a usage error that says why, for the caller to name the path with: "no
// such file", "is a folder, not a file", "is not a regular file (a pipe or a device)" or
// "cannot be read: <reason>". A pipe is refused without being opened, so no check waits for
// a writer.
rimo_status::Status checkReadable(const std::string& path);
// The same with its kind.
InputProblem inputProblem(const std::string& path);

}  // namespace rimo_files
