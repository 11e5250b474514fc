#include "cli/program.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>

namespace rimo_cli {

namespace {

std::string& name() {
  static std::string program = "rimo";
  return program;
}

// What --version prints below the name and version (help2man puts it into the man pages'
// COPYRIGHT section).
const char kCopyright[] =
    "Copyright (c) 2027 The Rimo Player developers.\n"
    "Released under the MIT License: free to use, change and share, with no warranty.";

// "rimo-log export": the program and the subcommand the command line got to.
std::string commandOf(const CLI::App& app) {
  std::string command = name();
  const CLI::App* level = &app;
  while (!level->get_subcommands().empty()) {
    level = level->get_subcommands().front();
    command += " " + level->get_name();
  }
  return command;
}

// Standard output written with write(2), so that the reason of a failed write is kept (the C
// library's buffer forgets it once it has dropped the bytes). Line by line on a terminal,
// as the C library does, so that a message on standard error comes after the lines before.
class StandardOutput : public std::streambuf {
 public:
  StandardOutput() : by_line_(::isatty(STDOUT_FILENO) == 1) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }

  // The errno of the first write that failed, 0 when none did.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (writeOut() != 0) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (by_line_ && traits_type::to_char_type(c) == '\n')
      return writeOut() == 0 ? c : traits_type::eof();
    return c;
  }

  std::streamsize xsputn(const char* data, std::streamsize size) override {
    const std::streamsize put = std::streambuf::xsputn(data, size);
    if (by_line_ && std::memchr(data, '\n', static_cast<std::size_t>(size)) != nullptr) writeOut();
    return error_ == 0 ? put : 0;
  }

  int sync() override { return writeOut(); }

 private:
  // What the buffer holds; a failed write drops it and keeps its reason.
  int writeOut() {
    const char* at = pbase();
    while (error_ == 0 && at < pptr()) {
      const ssize_t written = ::write(STDOUT_FILENO, at, static_cast<std::size_t>(pptr() - at));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) error_ = errno;
      if (written > 0) at += written;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0 ? 0 : -1;
  }

  char buffer_[1 << 16];
  const bool by_line_;
  int error_ = 0;
};

StandardOutput& standardOutput() {
  static StandardOutput output;
  return output;
}

// "info, check, export or render": the subcommands of app.
std::string subcommandList(const CLI::App& app) {
  const auto subcommands = app.get_subcommands([](const CLI::App*) { return true; });
  std::string list;
  for (std::size_t i = 0; i < subcommands.size(); ++i) {
    if (i > 0) list += i + 1 == subcommands.size() ? " or " : ", ";
    list += subcommands[i]->get_name();
  }
  return list;
}

// CLI11's message, or a clearer one where a subcommand was wanted: CLI11 says "A
// subcommand is required" also for a word that names no subcommand.
std::string problemOf(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  const bool wants_subcommand = !subcommandList(app).empty() && app.get_subcommands().empty();
  if (!wants_subcommand) return error.what();
  if (argc > 1 && argv[1][0] != '-') {
    return std::string(argv[1]) + " is no subcommand; the subcommands are " + subcommandList(app);
  }
  if (argc <= 1) return "a subcommand is required: " + subcommandList(app);
  return error.what();
}

}  // namespace

const char* version() { return RIMO_VERSION; }

void setProgramName(const std::string& program) { name() = program; }

const std::string& programName() { return name(); }

void report(const std::string& text) { std::cerr << name() << ": " << text << std::endl; }

int exitWith(const rimo_status::Status& status) {
  if (!status.ok()) report(status.text());
  return status.code();
}

std::string located(const std::string& file, long line, const std::string& text) {
  if (line > 0) return file + ":" + std::to_string(line) + ": " + text;
  return file + ": " + text;
}

CLI::Validator checkedBy(std::function<rimo_status::Status(const std::string&)> check,
                         const char* name) {
  return CLI::Validator(
      [check](std::string& text) {
        const rimo_status::Status checked = check(text);
        // CLI11's own convention: an empty text passes.
        if (checked.ok()) return std::string();
        return (text.empty() ? std::string("\"\"") : text) + " " + checked.text();
      },
      "", name);
}

void addVersionFlag(CLI::App& app) {
  app.set_version_flag("--version", name() + " " + version() + "\n" + kCopyright,
                       "Print the version and exit");
}

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
  if (app.get_name().empty()) app.name(name());  // "Usage: rimo-log", not the path it ran by
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    // --help and --version arrive as "errors" of status 0; CLI11 prints what they ask for.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(error);
      return kSuccess;
    }
    report(problemOf(app, error, argc, argv));
    std::cerr << "Run '" << commandOf(app) << " --help' for the options." << std::endl;
    return kUsage;
  }
}

int flushStandardOutput(int status) {
  static bool reported = false;
  std::cout.flush();
  const int error = standardOutput().error();
  if (error == 0) return status;
  if (!reported) report("standard output: cannot be written: " + std::string(std::strerror(error)));
  reported = true;
  return status == kSuccess ? kProblem : status;
}

int runMain(int argc, char** argv, int (*run)(int argc, char** argv)) {
  std::streambuf* const earlier = std::cout.rdbuf(&standardOutput());
  const int status = flushStandardOutput(run(argc, argv));
  std::cout.rdbuf(earlier);
  return status;
}

}  // namespace rimo_cli
