#pragma once

#include <memory>
#include <string>
#include <vector>

// Reads a log of recorded sensor responses one block at a time: a block is a run of
// non-empty lines, closed by one empty line or the end of the file. LF or CR LF line ends.
// Streams the file; never holds more than one block.
class RimoLogReader {
 public:
  explicit RimoLogReader(const std::string& file_name);
  ~RimoLogReader();
  RimoLogReader(const RimoLogReader&) = delete;
  RimoLogReader& operator=(const RimoLogReader&) = delete;

  // True when the file is not open, or once a read has run into its end (sticky).
  bool eof() const;
  // True when the stream failed or ended: nothing more can be read.
  bool failed() const;
  // The next block's lines; true when it has at least one line.
  bool readBlock(std::vector<std::string>& lines);

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};
