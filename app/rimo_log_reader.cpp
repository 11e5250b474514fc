#include "app/rimo_log_reader.h"

#include <filesystem>
#include <fstream>
#include <system_error>

struct RimoLogReader::pImpl {
  std::string file_name_;
  std::ifstream fin_;

  // One line without its line end; false when nothing more can be read. A line cut short
  // by a read error is not what was recorded, so it is dropped with the error.
  bool readLine(std::string& line) {
    if (!fin_.is_open() || !fin_.good()) return false;
    std::getline(fin_, line);
    if (fin_.bad() || fin_.fail()) return false;
    // A CR belongs to the line end only when an LF followed it: files with CR LF ends read
    // like files with LF ends, while a last line without line end stays as it is.
    if (!fin_.eof() && !line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
};

RimoLogReader::RimoLogReader(const std::string& file_name) : pimpl_(std::make_unique<pImpl>()) {
  pimpl_->file_name_ = file_name;
  // Only a regular file holds a recording. A folder opens as a stream on Linux though
  // nothing can be read from it, a named pipe would block the open until some writer
  // appears, and a device such as /dev/zero never ends its first line: none of them names
  // a readable log, so the reader stays closed.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file_name, error)) return;
  pimpl_->fin_.open(file_name);
}

RimoLogReader::~RimoLogReader() = default;

bool RimoLogReader::eof() const { return !pimpl_->fin_.is_open() || pimpl_->fin_.eof(); }

bool RimoLogReader::failed() const { return !pimpl_->fin_.is_open() || !pimpl_->fin_.good(); }

bool RimoLogReader::readBlock(std::vector<std::string>& lines) {
  // The strings of the previous block are reused, so that streaming a log does not
  // allocate for every line.
  std::size_t count = 0;
  for (;;) {
    if (count == lines.size()) lines.emplace_back();
    std::string& line = lines[count];
    // The empty line that closes a block is consumed with it; two in a row make an empty
    // block, which reads as false although the file goes on.
    if (!pimpl_->readLine(line) || line.empty()) break;
    ++count;
  }
  lines.resize(count);
  return count > 0;
}
