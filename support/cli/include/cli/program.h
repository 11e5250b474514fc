#pragma once

// What every program of tools/ shares: its name in messages, --version, the exit statuses
// and the parsing of its command line with CLI11.

#include <functional>
#include <optional>
#include <string>

#include "status/status.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace rimo_cli {

// The exit status of every program: a status's code is the one it leads to.
enum ExitStatus : int {
  kSuccess = rimo_status::Status::kOk,       // the work is done and found nothing wrong
  kProblem = rimo_status::Status::kProblem,  // damaged data, a failed sensor, a failed write
  kUsage = rimo_status::Status::kUsage,      // a wrong command line, an unreadable input
};

// The project's version as the build knows it, e.g. "0.1".
const char* version();

// Names the program in every message; called once, first thing in main().
void setProgramName(const std::string& name);
const std::string& programName();

// One line on standard error, led by the program's name: "rimo-log: text".
void report(const std::string& text);

// The status to exit with after status, whose text, when it failed, goes to standard error
// as report() puts it.
int exitWith(const rimo_status::Status& status);

// "a.log: text", or "a.log:120: text" when line is above 0.
std::string located(const std::string& file, long line, const std::string& text);

// A validator from a function that checks a text: ok, or a usage error that says why it is
// no good, told as "--scans: 1.5 is no number of scans (...)".
CLI::Validator checkedBy(std::function<rimo_status::Status(const std::string&)> check,
                         const char* name);

// --version on app, printing "rimo-log 0.1" and the copyright and licence below it.
void addVersionFlag(CLI::App& app);

// Parses the command line into app. Nothing when the program goes on; otherwise the status to
// exit with: kSuccess after --help or --version, kUsage after a message on standard error.
// A word where a subcommand belongs that names none is told as such, with the subcommands.
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv);

// Runs a program: main() of every program is `return rimo_cli::runMain(argc, argv, run);`.
// Standard output (std::cout) goes through a buffer that keeps the reason of a failed write,
// line by line on a terminal. The status to exit with is run's, or kProblem after a message
// with the reason when a write to standard output failed (a full disk; a closed pipe, when
// SIGPIPE is ignored): `rimo-log info a.log > /dev/full` does not end as if it was written.
int runMain(int argc, char** argv, int (*run)(int argc, char** argv));

// Writes out what standard output holds, for a program that must know at once (the
// simulated sensor's port): status, or kProblem after a message when a write failed. Told
// once; runMain's status then says it too.
int flushStandardOutput(int status);

}  // namespace rimo_cli
