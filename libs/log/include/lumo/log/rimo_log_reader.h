#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Reads a log of recorded sensor responses one block at a time: a block is a run of
// non-empty lines, closed by one empty line or the end of the file. LF or CR LF line ends.
// Streams the file; never holds more than one block, and that one bounded: a line keeps
// at most kMaxLineLength characters and a block at most kMaxBlockBytes; what lies beyond
// is read and dropped, and the block reports it (such a block is damaged: no response
// line of a sensor is longer than a few dozen characters, no response longer than some
// 60 KB).
class RimoLogReader {
 public:
  static constexpr std::size_t kMaxLineLength = 64 * 1024;
  // The stored characters of a block's lines, each line counted with the bookkeeping of
  // its string, so that a block of very many short lines is bounded too.
  static constexpr std::size_t kMaxBlockBytes = 1024 * 1024;

  // A stretch of the file: size bytes from offset (to the end of the file with
  // kToTheEnd), whose first line has the number first_line. A piece starts where a block
  // may start (the file's start, or just after an empty line), and every piece but the
  // last ends just after an empty line.
  struct Piece {
    static constexpr std::uint64_t kToTheEnd = UINT64_MAX;
    std::uint64_t offset = 0;
    std::uint64_t size = kToTheEnd;
    long first_line = 1;
  };

  explicit RimoLogReader(const std::string& file_name);
  // Reads the pieces one after another as if they were the file: a part of a log read on
  // its own, behind blocks it needs from before it (the parameters in force). Each piece's
  // lines are numbered from its first_line.
  RimoLogReader(const std::string& file_name, std::vector<Piece> pieces);
  ~RimoLogReader();
  RimoLogReader(const RimoLogReader&) = delete;
  RimoLogReader& operator=(const RimoLogReader&) = delete;

  // True when a regular file was named and could be opened for reading.
  bool isOpen() const;
  // True when the file is not open, or once a read has run into its end (sticky).
  bool eof() const;
  // True when the stream failed or ended: nothing more can be read.
  bool failed() const;
  // The next block's lines; true when it has at least one line.
  bool readBlock(std::vector<std::string>& lines);

  // Of the block last read: the line number in the file (from 1) of its first line (of
  // the empty line or the end of the file that made it empty).
  long blockLine() const;
  // Index of its first line cut at kMaxLineLength, -1 when none was cut.
  int longLine() const;
  // How many of its lines did not fit into kMaxBlockBytes: read and dropped after the
  // lines it holds.
  long droppedLines() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};
