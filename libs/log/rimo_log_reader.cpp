#include <lumo/log/rimo_log_reader.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// Read in pieces of this size: large enough that the stream hands them straight from the
// file, small enough to stay in the cache.
constexpr std::size_t kChunkSize = 64 * 1024;

}  // namespace

struct RimoLogReader::pImpl {
  std::string file_name_;
  std::ifstream fin_;
  std::vector<char> chunk_ = std::vector<char>(kChunkSize);
  std::size_t pos_ = 0;       // the next unread byte of chunk_
  std::size_t end_ = 0;       // one past the last byte read into chunk_
  bool source_done_ = false;  // the stream has handed out its last byte
  bool eof_ = false;          // a line read ran into the end of the file
  bool error_ = false;        // a read failed
  long next_line_ = 1;        // the number in the file of the next line to read
  long block_line_ = 1;
  int long_line_ = -1;
  long dropped_lines_ = 0;

  std::vector<Piece> pieces_{Piece{}};
  std::size_t piece_ = 0;                        // the one being read
  std::uint64_t piece_left_ = Piece::kToTheEnd;  // its bytes not yet read into chunk_

  struct LineRead {
    bool ok = false;         // a line was read
    std::size_t length = 0;  // its characters without the line end, stored or not
  };

  // One line without its line end, of which at most limit characters are stored in line;
  // the rest is read and dropped. Not ok when nothing more can be read. A line cut short
  // by a read error is not what was recorded, so it is dropped with the error.
  LineRead readLine(std::string& line, std::size_t limit) {
    LineRead read;
    if (pos_ < end_ && readLineInChunk(line, limit, read)) return read;
    line.clear();
    if (!fin_.is_open() || eof_ || error_) return read;
    bool any = false;
    char last = 0;
    for (;;) {
      if (pos_ == end_ && !fill()) {
        if (error_) return read;
        eof_ = true;
        // A last line without line end stays as it is, a CR at its end too.
        read.ok = any;
        return read;
      }
      const char* start = chunk_.data() + pos_;
      const std::size_t available = end_ - pos_;
      const void* lf = std::memchr(start, '\n', available);
      const std::size_t take = lf != nullptr
                                   ? static_cast<std::size_t>(static_cast<const char*>(lf) - start)
                                   : available;
      if (take > 0) {
        any = true;
        if (line.size() < limit) line.append(start, std::min(take, limit - line.size()));
        read.length += take;
        last = start[take - 1];
      }
      pos_ += take;
      if (lf != nullptr) {
        ++pos_;
        // A CR belongs to the line end only when an LF follows it: files with CR LF ends
        // read like files with LF ends.
        if (last == '\r') {
          --read.length;
          if (line.size() > read.length) line.pop_back();
        }
        read.ok = true;
        return read;
      }
    }
  }

  // The common case of readLine, in one search and one copy: the line ends inside the
  // chunk and fits the limit. False, with nothing taken, when it does not.
  bool readLineInChunk(std::string& line, std::size_t limit, LineRead& read) {
    const char* start = chunk_.data() + pos_;
    const void* lf = std::memchr(start, '\n', end_ - pos_);
    if (lf == nullptr) return false;
    const std::size_t take = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
    const std::size_t length = take > 0 && start[take - 1] == '\r' ? take - 1 : take;
    if (length > limit) return false;
    line.assign(start, length);
    pos_ += take + 1;
    read.ok = true;
    read.length = length;
    return true;
  }

  bool fill() {
    pos_ = 0;
    end_ = 0;
    if (source_done_ || piece_left_ == 0) return false;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk_.size(), piece_left_));
    fin_.read(chunk_.data(), static_cast<std::streamsize>(wanted));
    if (fin_.bad()) {
      error_ = true;
      return false;
    }
    end_ = static_cast<std::size_t>(fin_.gcount());
    if (piece_left_ != Piece::kToTheEnd) piece_left_ -= end_;
    if (fin_.eof()) source_done_ = true;
    return end_ > 0;
  }

  // Goes on to the next piece once the current one has been read to its end.
  void nextPieceWhenDone() {
    while (pos_ == end_ && piece_left_ == 0 && piece_ + 1 < pieces_.size() && !error_) {
      enterPiece(piece_ + 1);
    }
  }

  void enterPiece(std::size_t piece) {
    piece_ = piece;
    const Piece& next = pieces_[piece];
    piece_left_ = next.size;
    next_line_ = next.first_line;
    pos_ = end_ = 0;
    source_done_ = eof_ = false;
    fin_.clear();
    if (!fin_.seekg(static_cast<std::streamoff>(next.offset))) error_ = true;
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
  pimpl_->fin_.open(file_name, std::ios::binary);
}

RimoLogReader::RimoLogReader(const std::string& file_name, std::vector<Piece> pieces)
    : RimoLogReader(file_name) {
  if (pieces.empty() || !isOpen()) return;
  pimpl_->pieces_ = std::move(pieces);
  pimpl_->enterPiece(0);
}

RimoLogReader::~RimoLogReader() = default;

bool RimoLogReader::isOpen() const { return pimpl_->fin_.is_open(); }

bool RimoLogReader::eof() const { return !pimpl_->fin_.is_open() || pimpl_->eof_; }

bool RimoLogReader::failed() const {
  return !pimpl_->fin_.is_open() || pimpl_->eof_ || pimpl_->error_;
}

bool RimoLogReader::readBlock(std::vector<std::string>& lines) {
  pImpl& self = *pimpl_;
  self.nextPieceWhenDone();
  self.block_line_ = self.next_line_;
  self.long_line_ = -1;
  self.dropped_lines_ = 0;
  std::size_t budget = kMaxBlockBytes;
  // The strings of the previous block are reused, so that streaming a log does not
  // allocate for every line.
  std::size_t count = 0;
  for (;;) {
    if (count == lines.size()) lines.emplace_back();
    std::string& line = lines[count];
    const pImpl::LineRead read = self.readLine(line, kMaxLineLength);
    if (!read.ok) break;
    ++self.next_line_;
    // The empty line that closes a block is consumed with it; two in a row make an empty
    // block, which reads as false although the file goes on.
    if (read.length == 0) break;
    // Once a line does not fit, the rest of the block goes too: the lines kept are the
    // block's first lines as recorded.
    const std::size_t cost = line.size() + sizeof(std::string);
    if (self.dropped_lines_ > 0 || cost > budget) {
      ++self.dropped_lines_;
      continue;
    }
    budget -= cost;
    if (read.length > line.size() && self.long_line_ < 0) {
      self.long_line_ = static_cast<int>(count);
    }
    ++count;
  }
  lines.resize(count);
  return count > 0;
}

long RimoLogReader::blockLine() const { return pimpl_->block_line_; }

int RimoLogReader::longLine() const { return pimpl_->long_line_; }

long RimoLogReader::droppedLines() const { return pimpl_->dropped_lines_; }
