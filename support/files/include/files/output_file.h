#pragma once

// An output written beside its destination and renamed into place once complete, so that a
// run that fails or is interrupted leaves neither a half file nor a damaged earlier one. An
// empty path writes to standard output instead. The destination's folder is held open from
// open() on, so that a folder renamed meanwhile gets the file under its new name.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "status/status.h"

namespace rimo_files {

class OutputFile {
 public:
  OutputFile();
  // An output never committed is removed; the destination stays as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Checks the destination and creates the file beside it that takes the output. An
  // existing destination is refused unless replace; one that is no regular file always is,
  // and so is input, the file the program reads (under any name: a link to it, another
  // path), also as standard output. Until it is committed or discarded, the file beside the
  // destination is removed when a signal ends the program (signals/signals.h).
  bool open(const std::string& path, bool replace, const std::string& input = "");
  // After a failed open: the destination was refused as it is (a file there without
  // replace, a folder, not a regular file, the input), a matter of the command line;
  // otherwise it could not be written.
  bool refused() const;
  // Whether open would take path as it is now: ok, or a usage error that says why as what()
  // would. For a program that checks all its outputs before it writes any.
  static rimo_status::Status checkDestination(const std::string& path, bool replace,
                                              const std::string& input = "");
  // From the next open on, the file beside the destination stays when a signal ends the
  // program: a recording keeps what it holds.
  void keepOnSignal();
  // Appends bytes; false once a write failed.
  bool write(const char* data, std::size_t size);
  bool write(const std::string& text);
  // Appends bytes straight to the file on the caller's thread, after what is buffered: for a
  // writer with a thread of its own and blocks of some hundred kilobytes, whose bytes then
  // take no copy into the buffer. The file's room is reserved ahead of these writes in
  // large steps, and what is not used is given back when it is put in place. False once a
  // write failed.
  bool writeNow(const char* data, std::size_t size);
  // The same file as a stream, for writers that take one; a failed write sets its badbit.
  std::ostream& stream();
  // True when bytes already written can be overwritten (a file, not standard output).
  bool canRewrite() const;
  // Overwrites bytes written before, at offset: a header field known only at the end.
  bool rewrite(std::uint64_t offset, const std::string& text);
  // Bytes written so far.
  std::uint64_t size() const;
  // Of them, the bytes that have reached the file (also of a write that failed part way).
  std::uint64_t sizeWritten() const;
  // Writes out what is buffered now; false once a write failed.
  bool flush();
  // flush(), and the file's data onto the disk (fsync), so that a crash of the machine
  // keeps it.
  bool sync();
  // A durable output is synced before it is renamed into place, and its folder after.
  void setDurable(bool durable);
  // Writes out what is buffered and renames the file into place; false when that failed,
  // and the destination is then as it was.
  bool commit();
  // The output's first size bytes put in place all the same, after a failed write (a
  // recording keeps what reached the disk): the file is cut there, synced and renamed as
  // commit() does. When even that fails, what() says why and the file beside the
  // destination stays where partialPath() names it. The output is done either way.
  bool keep(std::uint64_t size);
  // Removes the file beside the destination; the destination stays as it was.
  void discard();

  // The destination as messages name it ("standard output" when there is no path).
  const std::string& name() const;
  // Where commit() or keep() put the output: the destination, in its folder as that is
  // named now.
  const std::string& placedPath() const;
  // The file beside the destination, as its folder is named now: also for a writer that
  // opens a file by its name (a library writing a format of its own) instead of writing
  // through this, whose bytes commit() then puts in place. After a keep() that could not
  // rename it, where it stays. Empty otherwise, and for standard output.
  std::string partialPath() const;
  // Why the last operation failed, e.g. "out.csv: already exists (--force replaces it)".
  const std::string& what() const;
  // The same as a status to end a program with: a usage error after a refused open, a
  // problem after any other failure.
  rimo_status::Status status() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace rimo_files
