#include "log_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <lumo/log/log_feeder.h>

#include "parallel.h"

namespace lumo_python {

namespace {

using Piece = RimoLogReader::Piece;

// With more, every part would read too many blocks before its own.
constexpr std::size_t kMostParameterBlocks = 64;
// Characters of a block's first line that tell its kind.
constexpr std::size_t kEchoCharacters = 64;
// Small enough to come from the heap again and again, without fresh pages for every stretch.
constexpr std::size_t kWindowBytes = 64 * 1024;

// A file read line by line, as the log reader splits it, through a window that moves along:
// pread, never a mapping, so that a file cut short meanwhile only ends sooner.
class LineReader {
 public:
  LineReader(int fd, std::uint64_t size, std::uint64_t from)
      : fd_(fd), size_(size), offset_(from), buffer_(kWindowBytes) {}

  // Where the next line starts.
  std::uint64_t position() const { return offset_ + pos_; }
  // The LFs read past.
  long lineEnds() const { return line_ends_; }

  // The next line: false at the end of the file. Else its length without the line end (a
  // CR before the LF belongs to it) and, when asked, its first characters.
  bool next(std::uint64_t& length, std::string* head) {
    if (pos_ == length_ && !load()) return false;
    for (;;) {
      const char* start = buffer_.data() + pos_;
      const auto* lf = static_cast<const char*>(std::memchr(start, '\n', length_ - pos_));
      if (lf != nullptr) {
        const auto count = static_cast<std::size_t>(lf - start);
        if (head != nullptr) head->assign(start, std::min(count, kEchoCharacters));
        length = count - (count > 0 && lf[-1] == '\r' ? 1 : 0);
        pos_ += count + 1;
        ++line_ends_;
        return true;
      }
      // Room for more of the line: the window moves to its start and reads on.
      if (length_ - pos_ < buffer_.size() && load()) continue;
      return readLongLine(length, head);
    }
  }

 private:
  // A line that fills the window, or runs to the end of the file: its head is in the
  // window, the rest is read away.
  bool readLongLine(std::uint64_t& length, std::string* head) {
    if (head != nullptr) {
      head->assign(buffer_.data() + pos_, std::min(length_ - pos_, kEchoCharacters));
    }
    std::uint64_t count = 0;
    char last = 0;
    for (;;) {
      const char* start = buffer_.data() + pos_;
      const auto* lf = static_cast<const char*>(std::memchr(start, '\n', length_ - pos_));
      if (lf != nullptr) {
        if (lf > start) last = lf[-1];
        count += static_cast<std::uint64_t>(lf - start);
        length = count - (count > 0 && last == '\r' ? 1 : 0);
        pos_ += static_cast<std::size_t>(lf - start) + 1;
        ++line_ends_;
        return true;
      }
      if (length_ > pos_) last = buffer_[length_ - 1];
      count += length_ - pos_;
      pos_ = length_;
      if (!load()) {
        length = count;  // a last line without LF keeps a CR at its end
        return true;
      }
    }
  }

  // Keeps what is not read yet at the window's front and fills the rest from the file;
  // false when nothing more came.
  bool load() {
    const std::size_t kept = length_ - pos_;
    std::memmove(buffer_.data(), buffer_.data() + pos_, kept);
    offset_ += pos_;
    pos_ = 0;
    length_ = kept;
    const std::uint64_t from = offset_ + kept;
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(buffer_.size() - kept, from < size_ ? size_ - from : 0));
    std::size_t got = 0;
    while (got < wanted) {
      const ssize_t read =
          pread(fd_, buffer_.data() + kept + got, wanted - got, static_cast<off_t>(from + got));
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) {
        size_ = from + got;
        break;
      }
      got += static_cast<std::size_t>(read);
    }
    length_ += got;
    return got > 0;
  }

  int fd_;
  std::uint64_t size_;
  std::uint64_t offset_;  // of the window's first byte
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t length_ = 0;
  long line_ends_ = 0;
};

// What the walk over one stretch of the log found.
struct Stretch {
  std::uint64_t begin = 0;  // its first block start
  std::uint64_t end = 0;    // the first block start of the next stretch
  long lines = 0;           // line ends from begin to end
  std::int64_t scans = 0;
  // first_line: the lines of the stretch before the block.
  std::vector<Piece> parameter_blocks;
  std::vector<Piece> acknowledgements;  // the first only
};

// Moves the reader, placed at from - 1, to the first place at or after from where a block
// starts, as the log reader splits a file: just after an empty line (a lone CR before the
// LF makes one too); the file's end when there is none.
void toBlockStart(int fd, LineReader& lines, std::uint64_t from) {
  // The line read first may have begun before: the two bytes before it tell.
  char before[2] = {'\n', '\n'};
  const std::uint64_t back = std::min<std::uint64_t>(from - 1, 2);
  if (back > 0 && pread(fd, before + 2 - back, back, static_cast<off_t>(from - 1 - back)) !=
                      static_cast<ssize_t>(back)) {
    before[0] = before[1] = 0;
  }
  std::uint64_t length = 0;
  if (!lines.next(length, nullptr)) return;
  // Its raw characters: none, or a lone CR.
  const std::uint64_t raw = lines.position() - from;
  bool empty = false;
  if (length == 0 && raw == 0) {
    empty = before[1] == '\n' || (before[1] == '\r' && before[0] == '\n');
  } else if (length == 0) {
    empty = before[1] == '\n';
  }
  while (!empty && lines.next(length, nullptr)) empty = length == 0;
}

// The blocks that start from the first block start at or after from up to the first at or
// after to.
Stretch walk(int fd, std::uint64_t size, std::uint64_t from, std::uint64_t to) {
  LineReader lines(fd, size, from == 0 ? 0 : from - 1);
  if (from > 0) toBlockStart(fd, lines, from);
  Stretch stretch;
  stretch.begin = lines.position();
  const long lines_before = lines.lineEnds();
  std::string echo;
  std::uint64_t length = 0;
  while (lines.position() < to) {
    const std::uint64_t start = lines.position();
    const long line = lines.lineEnds() - lines_before;
    if (!lines.next(length, &echo)) break;
    if (length == 0) continue;  // an empty block
    std::size_t count = 1;
    while (lines.next(length, nullptr) && length > 0) ++count;
    const Piece block{start, lines.position() - start, line};
    switch (LogFeeder::kindOf(echo, count)) {
      case LogFeeder::BlockKind::Scan:
        ++stretch.scans;
        break;
      case LogFeeder::BlockKind::Parameter:
        stretch.parameter_blocks.push_back(block);
        break;
      case LogFeeder::BlockKind::Acknowledgement:
        if (stretch.acknowledgements.empty()) stretch.acknowledgements.push_back(block);
        break;
      default:
        break;
    }
  }
  stretch.end = lines.position();
  stretch.lines = lines.lineEnds() - lines_before;
  return stretch;
}

// A stretch's blocks with the line numbers they have in the file.
void addBlocks(const std::vector<Piece>& blocks, long first_line, std::vector<Piece>& to) {
  for (Piece block : blocks) {
    block.first_line += first_line;
    to.push_back(block);
  }
}

// The parts from the stretches, each with what it reads before its own blocks.
LogLayout partsOf(const std::vector<Stretch>& stretches) {
  LogLayout layout;
  const std::size_t count = stretches.size();
  std::vector<long> line(count + 1, 1);
  std::vector<std::int64_t> scans_before(count + 1, 0);
  for (std::size_t k = 0; k < count; ++k) {
    line[k + 1] = line[k] + stretches[k].lines;
    scans_before[k + 1] = scans_before[k] + stretches[k].scans;
  }
  layout.scans = scans_before[count];
  // The rows before part k: the scans before it, and the first of its own, which the part
  // before gives.
  const auto first_row = [&](std::size_t k) {
    return k == 0 ? 0 : std::min(scans_before[k] + 1, layout.scans);
  };
  std::vector<Piece> before;  // blocks every later part reads first
  bool acknowledged = false;
  for (std::size_t k = 0; k < count; ++k) {
    LogPart part;
    part.pieces = before;
    std::sort(part.pieces.begin(), part.pieces.end(),
              [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
    part.pieces.push_back(Piece{stretches[k].begin, Piece::kToTheEnd, line[k]});
    part.first_row = first_row(k);
    part.rows = (k + 1 < count ? first_row(k + 1) : layout.scans) - part.first_row;
    part.warm_up = k > 0;
    part.end_line = k + 1 < count ? line[k + 1] : 0;
    layout.parts.push_back(std::move(part));
    addBlocks(stretches[k].parameter_blocks, line[k], before);
    if (!acknowledged && !stretches[k].acknowledgements.empty()) {
      addBlocks(stretches[k].acknowledgements, line[k], before);
      acknowledged = true;
    }
  }
  // The last part that gives scans reads on to the end: the damage after the last scan.
  for (std::size_t k = count; k-- > 0;) {
    if (layout.parts[k].rows == 0) continue;
    layout.parts[k].end_line = 0;
    break;
  }
  return layout;
}

}  // namespace

bool layOut(const std::string& path, int parts, int threads, LogLayout& layout) {
  if (parts < 2) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    close(fd);
    return false;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const auto count = static_cast<std::size_t>(parts);
  std::vector<Stretch> stretches(count);
  try {
    runTasks(count, threads, [&](std::size_t k) {
      stretches[k] = walk(fd, size, size * k / count, size * (k + 1) / count);
    });
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
  std::size_t parameter_blocks = 0;
  for (std::size_t k = 0; k < count; ++k) {
    // Each walk finds the start of the next stretch as the next walk does, unless the file
    // changed under them.
    if (k + 1 < count && stretches[k].end != stretches[k + 1].begin) return false;
    parameter_blocks += stretches[k].parameter_blocks.size();
  }
  if (parameter_blocks > kMostParameterBlocks) return false;
  layout = partsOf(stretches);
  return true;
}

}  // namespace lumo_python
