/*
 * Turns sample logs into the pieces a corpus is built from, and gives raw bytes a path to be
 * opened by. blocks cuts a log with two line helpers, and echo and status use the same helpers on
 * a single piece, so all three agree on where a line ends. Nothing is kept between calls.
 */
#include "corpus_files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace rimo_corpus {
namespace {

// The line of text that starts at `from`, without its end; CR, LF or both end it.
std::string lineAt(const std::string& text, std::size_t from) {
  if (from >= text.size()) return {};
  const std::size_t end = text.find_first_of("\r\n", from);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Only LF moves on to the next line, so the CR of a CR LF pair is skipped with it. Without an LF
// the result is the text's size, where lineAt gives an empty line.
std::size_t nextLine(const std::string& text, std::size_t from) {
  const std::size_t end = text.find('\n', from);
  return end == std::string::npos ? text.size() : end + 1;
}

}  // namespace

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string stem(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A leading dot is not taken as an extension: ".log" stays ".log", while "a.b.log" gives "a.b".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::vector<std::string> blocks(const std::string& log) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < log.size()) {
    const std::size_t next = nextLine(log, at);
    const std::string line = lineAt(log, at);
    at = next;
    if (line.empty()) {
      // With "BM\n00P\n\nQT\n" the empty line at 7 moves at to 8, so the first piece is bytes 0 to
      // 7 and "QT\n" is left as the rest.
      pieces.push_back(log.substr(start, at - start));
      start = at;
    }
  }
  if (start < log.size()) pieces.push_back(log.substr(start));
  return pieces;
}

std::string echo(const std::string& block) { return lineAt(block, 0); }

std::string status(const std::string& block) {
  const std::size_t second = nextLine(block, 0);
  return lineAt(block, second);
}

bool write(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

std::string memoryFile(const unsigned char* data, std::size_t size, int& fd) {
  fd = memfd_create("fuzz_log", MFD_CLOEXEC);
  if (fd < 0) return {};
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Opening this path starts at offset 0, although fd itself stands behind the written bytes.
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace rimo_corpus
