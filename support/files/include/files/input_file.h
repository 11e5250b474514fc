#pragma once

#include <string>

namespace rimo_files {

// Why path names no file to read from: empty when it is a regular file that opens for
// reading, otherwise "no such file", "is a folder, not a file", "is not a regular file (a
// pipe or a device)" or "cannot be read: <reason>". A pipe is refused without being opened,
// so no check waits for a writer.
std::string unreadableBecause(const std::string& path);

}  // namespace rimo_files
