#pragma once

// The outcome of an operation of the programs and of support/: done, or the reason it was
// not, with the kind of failure, which is the status a program exits with. The libraries
// keep their bool and what(); the code above them that tells a user passes this along, so
// that no caller tells one failure from another by its wording.
//
//   rimo_status::Status checkSize(const std::string& text) {  // a check of an option
//     if (text.empty()) return rimo_status::Status::usage("is no size");
//     return rimo_status::Status();
//   }
//   const rimo_status::Status checked = checkSize(text);
//   if (!checked.ok()) return rimo_cli::exitWith(checked);  // "rimo-log: is no size", 2

#include <string>
#include <utility>

namespace rimo_status {

class Status {
 public:
  // As a program exits (rimo_cli::ExitStatus has the same values).
  enum Code : int {
    kOk = 0,       // done
    kProblem = 1,  // the work found a problem: damaged data, a failed sensor, a failed write
    kUsage = 2,    // a wrong command line, or an input that cannot be read
  };

  // Done.
  Status() = default;
  static Status problem(std::string text) { return Status(kProblem, std::move(text)); }
  static Status usage(std::string text) { return Status(kUsage, std::move(text)); }

  bool ok() const { return code_ == kOk; }
  Code code() const { return code_; }
  // The reason, a whole message or the part of one that the caller places ("no such file");
  // empty when done.
  const std::string& text() const { return text_; }

 private:
  Status(Code code, std::string text) : code_(code), text_(std::move(text)) {}

  Code code_ = kOk;
  std::string text_;
};

}  // namespace rimo_status
