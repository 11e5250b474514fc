#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <streambuf>
#include <thread>

#include "signals/signals.h"

namespace rimo_files {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// The room reserved ahead of the writes of writeNow: a file system that allocates a block
// at a time as delayed writes come (ext4) spends a quarter of a large write on that, and
// allocates a reserved stretch at once.
constexpr std::uint64_t kReserveStep = 16 << 20;

// The permissions a plain create gives a new file: the process's umask, read once.
mode_t newFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

std::string reason(int error) { return std::strerror(error); }

bool isInput(const struct stat& destination, const std::string& input) {
  struct stat status {};
  return !input.empty() && ::stat(input.c_str(), &status) == 0 &&
         status.st_dev == destination.st_dev && status.st_ino == destination.st_ino;
}

// Why a destination that is there is refused as it is; nothing when it may take the output.
// The input is refused with replace too, under any name (a link to it, another path).
std::optional<std::string> refusedBecause(const struct stat& destination, bool replace,
                                          const std::string& input) {
  if (S_ISDIR(destination.st_mode)) return "is a folder";
  if (!S_ISREG(destination.st_mode)) return "is not a regular file; not replaced";
  if (isInput(destination, input)) return "is the input itself; not replaced";
  if (!replace) return "already exists (--force replaces it)";
  return std::nullopt;
}

// A symbolic link is followed, so that the file it names takes the output and the link
// stays a link.
std::string resolved(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  const auto target = std::filesystem::canonical(path, error);
  return error ? path : target.string();
}

// Every byte to fd; 0, or the errno of the failure. done gets what was written, also of a
// write that failed part way (a full disk takes what fits).
int writeAll(int fd, const char* data, std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    const ssize_t written = ::write(fd, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

// Writes full buffers on a thread of its own, one at a time, while the next one fills: the
// kernel's copy of a large export then costs no time of the thread that makes the text.
class BackgroundWriter {
 public:
  ~BackgroundWriter() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Takes bytes over (bytes gets an empty buffer back) once the previous ones are written.
  // 0, or the errno of an earlier write that failed; nothing is taken then.
  int hand(int fd, std::string& bytes) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return !busy_; });
    if (error_ != 0) return error_;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    fd_ = fd;
    pending_.swap(bytes);
    bytes.clear();
    busy_ = true;
    changed_.notify_all();
    return 0;
  }

  // Bytes written to the file so far, all buffers together.
  std::uint64_t written() {
    std::lock_guard<std::mutex> guard(lock_);
    return written_;
  }
  void resetWritten() {
    std::lock_guard<std::mutex> guard(lock_);
    written_ = 0;
  }

  // Waits until everything taken over is written: 0, or the errno of a failed write.
  int wait() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return !busy_; });
    const int error = error_;
    error_ = 0;
    return error;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      changed_.wait(guard, [this] { return busy_ || stopping_; });
      if (!busy_) return;
      guard.unlock();
      std::size_t done = 0;
      const int error = writeAll(fd_, pending_.data(), pending_.size(), done);
      guard.lock();
      written_ += done;
      if (error != 0) error_ = error;
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex lock_;  // guards everything below
  std::condition_variable changed_;
  std::string pending_;  // written by the thread while busy_, then left to the caller
  int fd_ = -1;
  bool busy_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::uint64_t written_ = 0;
  std::thread thread_;
};

}  // namespace

// Passes a stream's bytes on to the output file.
class OutputBuffer : public std::streambuf {
 public:
  explicit OutputBuffer(OutputFile& file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return file_.write(&byte, 1) ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    return file_.write(data, static_cast<std::size_t>(size)) ? size : 0;
  }

 private:
  OutputFile& file_;
};

// The path of a file of an open folder as it is now: the folder may have been renamed since
// it was opened.
std::string pathIn(int folder_fd, const std::string& name, const std::string& fallback) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(folder_fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  if (folder_fd < 0 || length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
    return fallback;
  }
  return (std::filesystem::path(std::string(target, static_cast<std::size_t>(length))) / name)
      .string();
}

struct OutputFile::pImpl {
  std::string name_ = "standard output";
  std::string destination_;  // empty: standard output
  std::string partial_;      // the file beside the destination
  std::string input_;        // the file the program reads, never a destination
  bool removed_on_signal_ = true;
  // The destination's folder, held open so that the file is put in place in it even when
  // it is renamed while the output is written; the two names inside it.
  int folder_fd_ = -1;
  std::string destination_name_;
  std::string partial_name_;
  std::string placed_;  // where the output was put in place
  std::string kept_;    // where keep() left it when it could not take the destination's name
  bool durable_ = false;
  bool replace_ = false;
  int fd_ = -1;
  bool failed_ = false;
  bool refused_ = false;  // the destination was there and is kept
  std::uint64_t size_ = 0;
  std::uint64_t reserved_ = 0;          // the file's room reserved so far, from its start
  bool reserving_ = false;              // until the file system refuses
  bool reserved_ahead_ = false;         // room may lie beyond the end of the file
  std::uint64_t written_directly_ = 0;  // bytes flush() wrote itself, the rest went through
                                        // the background writer
  std::string buffer_;
  std::string what_;
  std::unique_ptr<OutputBuffer> stream_buffer_;
  std::unique_ptr<std::ostream> stream_;
  BackgroundWriter background_;

  bool fail(const std::string& text) {
    what_ = name_ + ": " + text;
    return false;
  }

  bool failWith(int error) {
    if (error == 0) return true;
    failed_ = true;
    return fail("cannot be written: " + reason(error));
  }

  // Room for the file up to end, a step at a time, reserved without changing its size:
  // where the file system cannot (a full disk, no such call), the writes go on as they
  // would without.
  void reserveUpTo(std::uint64_t end) {
    if (!reserving_ || end <= reserved_) return;
    const std::uint64_t from = std::max(reserved_, size_);
    const std::uint64_t to = (end + kReserveStep - 1) / kReserveStep * kReserveStep;
    reserved_ahead_ = true;
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                    static_cast<off_t>(to - from)) == 0) {
      reserved_ = to;
    } else {
      reserving_ = false;
    }
  }

  // The full buffer to the background writer.
  bool handOver() { return failWith(background_.hand(fd_, buffer_)); }

  // Everything written, the background's part first: the file is as the bytes say.
  bool flush() {
    if (!failWith(background_.wait())) return false;
    std::size_t done = 0;
    const int error = writeAll(fd_, buffer_.data(), buffer_.size(), done);
    written_directly_ += done;
    if (!failWith(error)) return false;
    buffer_.clear();
    return true;
  }

  bool checkDestination() {
    struct stat status {};
    if (::stat(destination_.c_str(), &status) != 0) {
      if (errno == ENOENT) return true;
      return fail("cannot be written: " + reason(errno));
    }
    const std::optional<std::string> why = refusedBecause(status, replace_, input_);
    refused_ = why.has_value();
    return !refused_ || fail(*why);
  }

  // Standard output may be a file too (`> out.csv`), and one that is the input would grow
  // while it is read.
  bool checkStandardOutput() {
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return true;
    refused_ = isInput(status, input_);
    return !refused_ || fail("is the input itself");
  }

  // The folder first: the partial file and the destination are named relative to it.
  bool openFolder() {
    const std::filesystem::path destination(destination_);
    const std::string folder =
        destination.has_parent_path() ? destination.parent_path().string() : std::string(".");
    destination_name_ = destination.filename().string();
    // Readable when it can be, so that a durable output can sync the folder's entry too.
    folder_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) folder_fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return folder_fd_ >= 0 || fail("cannot be written: " + reason(errno));
  }

  void closeFolder() {
    if (folder_fd_ >= 0) ::close(folder_fd_);
    folder_fd_ = -1;
  }

  bool createPartial() {
    if (!openFolder()) return false;
    partial_ = destination_ + ".partial-XXXXXX";
    fd_ = ::mkstemp(&partial_[0]);
    if (fd_ < 0 && errno == ENAMETOOLONG) {
      // No room for the suffix in the name: a shorter one in the same folder.
      const auto folder = std::filesystem::path(destination_).parent_path();
      partial_ = (folder / ".partial-XXXXXX").string();
      fd_ = ::mkstemp(&partial_[0]);
    }
    if (fd_ < 0) {
      partial_.clear();
      const int error = errno;
      closeFolder();
      return fail("cannot be written: " + reason(error));
    }
    partial_name_ = std::filesystem::path(partial_).filename().string();
    if (removed_on_signal_) rimo_signals::removeFileOnSignal(partial_);
    ::fchmod(fd_, newFileMode());
    return true;
  }

  // Into place without replacing: a hard link fails when the destination has appeared
  // meanwhile, where a rename would silently replace it. File systems without hard links
  // get the check and the rename. Both names are taken in the folder held open.
  bool placeWithoutReplacing() {
    const char* from = partial_name_.c_str();
    const char* to = destination_name_.c_str();
    if (::linkat(folder_fd_, from, folder_fd_, to, 0) == 0) {
      ::unlinkat(folder_fd_, from, 0);
      return true;
    }
    if (errno == EEXIST) return fail("already exists (--force replaces it)");
    struct stat status {};
    if (::fstatat(folder_fd_, to, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      return fail("already exists (--force replaces it)");
    }
    return ::renameat(folder_fd_, from, folder_fd_, to) == 0 ||
           fail("cannot be written: " + reason(errno));
  }

  void closeFile() {
    background_.wait();
    if (fd_ >= 0 && !destination_.empty()) ::close(fd_);  // standard output stays open
    fd_ = -1;
  }

  void removePartial() {
    closeFile();
    if (!partial_.empty()) {
      if (folder_fd_ >= 0) {
        ::unlinkat(folder_fd_, partial_name_.c_str(), 0);
      } else {
        ::unlink(partial_.c_str());
      }
    }
    forgetPartial();
  }

  void forgetPartial() {
    rimo_signals::dontRemoveFileOnSignal(partial_);
    partial_.clear();
    closeFolder();
  }

  // Closed, then renamed: a failed or interrupted run never reaches this point, so nothing
  // half written ever takes the destination's name. The data is not synced to the disk
  // first unless the output is durable: that guards against a power cut only, costs the
  // seconds a disk takes for a large export, and a file system such as ext4 writes the data
  // of a file renamed over another before the rename anyway.
  bool place() {
    // The room reserved beyond the end goes back to the file system.
    if (reserved_ahead_ && ::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
      return fail("cannot be written: " + reason(errno));
    }
    if (durable_ && ::fsync(fd_) != 0) return fail("cannot be written: " + reason(errno));
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed) return fail("cannot be written: " + reason(errno));
    const bool placed = !replace_ ? placeWithoutReplacing()
                                  : ::renameat(folder_fd_, partial_name_.c_str(), folder_fd_,
                                               destination_name_.c_str()) == 0 ||
                                        fail("cannot be written: " + reason(errno));
    if (!placed) return false;
    // The folder's new entry, for a durable output; a folder opened without read access
    // cannot be synced, and its entry reaches the disk with the next sync of the system.
    if (durable_) ::fsync(folder_fd_);
    placed_ = pathIn(folder_fd_, destination_name_, destination_);
    return true;
  }
};

OutputFile::OutputFile() : pimpl_(std::make_unique<pImpl>()) {}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, bool replace, const std::string& input) {
  discard();
  pImpl& p = *pimpl_;
  p.failed_ = false;
  p.refused_ = false;
  p.size_ = 0;
  p.buffer_.clear();
  p.buffer_.reserve(kBufferSize);
  p.replace_ = replace;
  p.input_ = input;
  p.placed_.clear();
  p.kept_.clear();
  p.written_directly_ = 0;
  p.reserved_ = 0;
  p.reserved_ahead_ = false;
  p.background_.resetWritten();
  if (p.stream_) p.stream_->clear();
  p.name_ = path.empty() ? "standard output" : path;
  p.destination_ = path.empty() ? path : resolved(path);
  const bool opened =
      path.empty() ? p.checkStandardOutput() : p.checkDestination() && p.createPartial();
  p.failed_ = !opened;
  if (opened && path.empty()) p.fd_ = STDOUT_FILENO;
  // Only a file of its own: standard output may be shared.
  p.reserving_ = opened && !path.empty();
  return opened;
}

rimo_status::Status OutputFile::checkDestination(const std::string& path, bool replace,
                                                 const std::string& input) {
  struct stat status {};
  if (path.empty() || ::stat(resolved(path).c_str(), &status) != 0) return rimo_status::Status();
  const std::optional<std::string> why = refusedBecause(status, replace, input);
  if (!why) return rimo_status::Status();
  return rimo_status::Status::usage(path + ": " + *why);
}

void OutputFile::keepOnSignal() { pimpl_->removed_on_signal_ = false; }

bool OutputFile::write(const char* data, std::size_t size) {
  pImpl& p = *pimpl_;
  if (p.failed_ || p.fd_ < 0) return false;
  p.size_ += size;
  p.buffer_.append(data, size);
  return p.buffer_.size() < kBufferSize || p.handOver();
}

bool OutputFile::write(const std::string& text) { return write(text.data(), text.size()); }

bool OutputFile::writeNow(const char* data, std::size_t size) {
  pImpl& p = *pimpl_;
  if (p.failed_ || p.fd_ < 0 || !p.flush()) return false;
  p.reserveUpTo(p.size_ + size);
  p.size_ += size;
  std::size_t done = 0;
  const int error = writeAll(p.fd_, data, size, done);
  p.written_directly_ += done;
  return p.failWith(error);
}

std::ostream& OutputFile::stream() {
  pImpl& p = *pimpl_;
  if (!p.stream_) {
    p.stream_buffer_ = std::make_unique<OutputBuffer>(*this);
    p.stream_ = std::make_unique<std::ostream>(p.stream_buffer_.get());
  }
  return *p.stream_;
}

bool OutputFile::canRewrite() const { return !pimpl_->partial_.empty(); }

bool OutputFile::rewrite(std::uint64_t offset, const std::string& text) {
  pImpl& p = *pimpl_;
  if (p.failed_ || !canRewrite() || offset + text.size() > p.size_) return false;
  if (!p.flush()) return false;
  const ssize_t written = ::pwrite(p.fd_, text.data(), text.size(), static_cast<off_t>(offset));
  if (written == static_cast<ssize_t>(text.size())) return true;
  p.failed_ = true;
  return p.fail("cannot be written: " + reason(written < 0 ? errno : EIO));
}

std::uint64_t OutputFile::size() const { return pimpl_->size_; }

std::uint64_t OutputFile::sizeWritten() const {
  return pimpl_->background_.written() + pimpl_->written_directly_;
}

bool OutputFile::commit() {
  pImpl& p = *pimpl_;
  if (p.failed_ || p.fd_ < 0) return false;
  if (!p.flush()) {
    discard();
    return false;
  }
  if (p.destination_.empty()) {
    p.fd_ = -1;
    return true;
  }
  if (!p.place()) {
    p.failed_ = true;
    p.removePartial();
    return false;
  }
  p.forgetPartial();
  return true;
}

bool OutputFile::flush() {
  pImpl& p = *pimpl_;
  if (p.failed_ || p.fd_ < 0) return false;
  if (p.flush()) return true;
  p.failed_ = true;
  return false;
}

bool OutputFile::sync() {
  pImpl& p = *pimpl_;
  if (!flush()) return false;
  if (p.destination_.empty() || ::fsync(p.fd_) == 0) return true;
  p.failed_ = true;
  return p.fail("cannot be written: " + reason(errno));
}

void OutputFile::setDurable(bool durable) { pimpl_->durable_ = durable; }

bool OutputFile::keep(std::uint64_t size) {
  pImpl& p = *pimpl_;
  if (p.fd_ < 0 || p.partial_.empty()) return false;
  // Whatever a failed write left buffered goes; the file is cut where its complete part
  // ends, which also frees the room a full disk lacks for the rename.
  p.background_.wait();
  p.buffer_.clear();
  p.size_ = size;
  bool placed = ::ftruncate(p.fd_, static_cast<off_t>(size)) == 0 ||
                p.fail("cannot be cut back: " + reason(errno));
  if (placed) {
    const bool durable = p.durable_;
    p.durable_ = true;
    placed = p.place();
    p.durable_ = durable;
  }
  if (p.fd_ >= 0) ::close(p.fd_);
  p.fd_ = -1;
  p.failed_ = true;
  // Placed or not, the file is no longer this output's to remove: if it could not take
  // the destination's name, it keeps its own.
  p.kept_ = placed ? std::string() : pathIn(p.folder_fd_, p.partial_name_, p.partial_);
  p.forgetPartial();
  return placed;
}

const std::string& OutputFile::placedPath() const { return pimpl_->placed_; }

std::string OutputFile::partialPath() const {
  const pImpl& p = *pimpl_;
  if (p.partial_.empty()) return p.kept_;
  return pathIn(p.folder_fd_, p.partial_name_, p.partial_);
}

void OutputFile::discard() {
  pimpl_->buffer_.clear();
  pimpl_->removePartial();
}

const std::string& OutputFile::name() const { return pimpl_->name_; }

const std::string& OutputFile::what() const { return pimpl_->what_; }

bool OutputFile::refused() const { return pimpl_->refused_; }

rimo_status::Status OutputFile::status() const {
  const pImpl& p = *pimpl_;
  if (p.what_.empty()) return rimo_status::Status();
  return p.refused_ ? rimo_status::Status::usage(p.what_) : rimo_status::Status::problem(p.what_);
}

}  // namespace rimo_files
