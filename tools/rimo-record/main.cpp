// rimo-record: records a live RIMO 2.0 sensor into a log that the player and rimo-log read.

#include <CLI/CLI.hpp>
#include <limits>

#include "cli/baudrate_option.h"
#include "cli/program.h"
#include "option_values.h"
#include "record_session.h"

namespace {

// The help text repeats facts that the code keeps elsewhere, such as the three searches for a
// silent sensor (kSearches in record_session.cpp), so a change there has to be made here too.
const char kDescription[] =
    "Records a RIMO 2.0 sensor on a serial port into a log that rimo-player plays and\n"
    "rimo-log reads: the sensor's responses as they came, one block each, beginning with\n"
    "its parameters, so that playback shows the scans it sent at their recorded spacing.\n"
    "\n"
    "Continuous mode records the sensor's stream of scans (\"MD\"); single mode asks for\n"
    "one scan (\"GD\") every interval. The recording ends after --scans or --seconds, or\n"
    "on Ctrl-C: the stream is stopped, the laser switched off, and the log, which ends on\n"
    "the last complete response, is renamed into place.\n"
    "\n"
    "Every response is written as it comes, into LOG.partial-XXXXXX beside LOG, and synced\n"
    "to the disk every two seconds: after a crash or a kill that file holds complete\n"
    "responses only and plays as it is (rename it to keep it). A full disk ends the\n"
    "recording at once and keeps what reached the disk under the name LOG. A sensor that\n"
    "falls silent is looked for again at every rate, three times; one that stays away ends\n"
    "it, keeping every scan received before. Stray lines on the line are left out and\n"
    "counted; damaged responses are kept as received and make the exit status 1, as\n"
    "rimo-log check would.\n"
    "\n"
    "--split-size and --split-duration start a new log before the scan that would pass the\n"
    "limit: each a complete log with its own parameter block, named with a sequence number\n"
    "(-o drive.log writes drive-0001.log, drive-0002.log, ...). DEVICE is a path, or a name\n"
    "under /dev/ (ttyUSB0); a port another program holds is refused as busy.";

// A recording is a file: standard output could be neither kept on a full disk nor synced.
rimo_status::Status outputProblem(const std::string& path) {
  if (path.empty()) return rimo_status::Status::usage("is no file name");
  // Only the bare "-" is refused; "./-" still names a file.
  if (path == "-") {
    return rimo_status::Status::usage("is standard output: a recording is written to a file");
  }
  return rimo_status::Status();
}

// Ties each option to its field. Most values are read twice by the same function: first as a
// check, whose message refuses the command line, then in the callback that stores the value. The
// callbacks can therefore ignore the returned status. They hold options by reference, so it must
// outlive the parse.
void describe(CLI::App& app, rimo_record::RecordOptions& options) {
  using rimo_cli::checkedBy;
  app.add_option("DEVICE", options.device, "The sensor's serial port")->required();
  // The check looks at the name alone. Whether an existing log may be replaced is settled when the
  // session opens the output, before it connects to the sensor.
  app.add_option("-o,--output", options.output,
                 "The log to write; written beside it and renamed into place at the end")
      ->type_name("LOG")
      ->required()
      ->check(checkedBy(outputProblem, "LOG"));
  rimo_cli::addBaudrateOption(app, options.baudrate);
  // The membership check leaves two possible words, so anything but "continuous" means single.
  // Without the option the default in RecordOptions stands.
  app.add_option_function<std::string>(
         "--mode",
         [&options](const std::string& mode) { options.continuous = mode == "continuous"; },
         "continuous (the sensor's stream, the default) or single (one scan every interval)")
      ->type_name("MODE")
      ->check(CLI::IsMember({"single", "continuous"}));
  // The checks, apart from the parses: what they read is thrown away.
  const auto scans_problem = [](const std::string& text) {
    long value = 0;
    // 0 is refused because RecordOptions takes 0 scans as no limit; leaving the option out is how
    // to ask for that.
    return rimo_record::wholeNumber(text, 1, "number of scans", value);
  };
  const auto interval_problem = [](const std::string& text) {
    long value = 0;
    // Here 0 is a valid value, since an interval that was not given is marked by -1.
    return rimo_record::wholeNumber(text, 0, "interval in milliseconds", value);
  };
  // Serves --seconds and --split-duration. Whether the time covers one scan cannot be known yet:
  // 0.01 passes here, and the session refuses it after connecting if the sensor's scan period is
  // longer than 10 ms.
  const auto seconds_problem = [](const std::string& text) {
    double value = 0;
    return rimo_record::seconds(text, value);
  };
  const auto size_problem = [](const std::string& text) {
    std::uint64_t value = 0;
    return rimo_record::byteSize(text, value);
  };
  // The pointer is kept so that --seconds can exclude this option: a recording is limited by scans
  // or by time, not by both.
  auto* scans = app.add_option_function<std::string>(
                       "--scans",
                       [&options](const std::string& text) {
                         rimo_record::wholeNumber(text, 1, "number of scans", options.scans);
                       },
                       "Stop after N scans")
                    ->type_name("N")
                    ->check(checkedBy(scans_problem, "N"));
  app.add_option_function<std::string>(
         "--seconds",
         [&options](const std::string& text) { rimo_record::seconds(text, options.seconds); },
         "Stop after S seconds (one scan period at least)")
      ->type_name("S")
      ->check(checkedBy(seconds_problem, "S"))
      ->excludes(scans);
  app.add_option_function<std::string>(
         "--interval",
         [&options](const std::string& text) {
           // wholeNumber() writes a long but the field is an int. It accepts nothing above
           // INT_MAX, so the cast below keeps the value.
           long msec = 0;
           rimo_record::wholeNumber(text, 0, "interval in milliseconds", msec);
           options.interval_msec = static_cast<int>(msec);
         },
         "Single mode: milliseconds between the requests (the sensor's scan period)")
      ->type_name("MS")
      ->check(checkedBy(interval_problem, "MS"));
  // "500M" is stored as 500 * 1024 * 1024 = 524288000 bytes.
  app.add_option_function<std::string>(
         "--split-size",
         [&options](const std::string& text) { rimo_record::byteSize(text, options.split.bytes); },
         "A new log before the scan that would take the log past SIZE bytes (k, M, G for KiB, "
         "MiB, GiB: 500M)")
      ->type_name("SIZE")
      ->check(checkedBy(size_problem, "SIZE"));
  // May be given together with --split-size: the two fill separate fields of options.split, and
  // neither option excludes the other.
  app.add_option_function<std::string>(
         "--split-duration",
         [&options](const std::string& text) { rimo_record::seconds(text, options.split.seconds); },
         "A new log before the first scan S seconds after the log began")
      ->type_name("S")
      ->check(checkedBy(seconds_problem, "S"));
  app.add_flag("--force", options.force, "Replace an existing log (and existing parts)");
}

int runProgram(int argc, char** argv) {
  rimo_cli::setProgramName("rimo-record");
  CLI::App app(kDescription);
  rimo_cli::addVersionFlag(app);
  rimo_record::RecordOptions options;
  describe(app, options);
  // These statuses describe what record() returns as well as what the parse refuses, so they must
  // stay in step with the session's return values.
  app.footer(
      "Exit status: 0 when the recording ended as asked (a limit or Ctrl-C) and holds no "
      "damage, 1 when the sensor did not answer or stopped answering, the log could not be "
      "written or holds damaged responses, 2 for a wrong command line or an output that may "
      "not be replaced.");
  // A status here ends the program before any recording; no value means that the options are
  // filled in and the run goes on.
  const std::optional<int> parsed = rimo_cli::parseCommandLine(app, argc, argv);
  if (parsed) return *parsed;
  // Tested after the parse because it depends on two options that may come in either order.
  // Continuous is the default, so --interval 200 without --mode single is refused too. The
  // option's count is asked, which leaves the meaning of the stored number out of it.
  if (options.continuous && app.count("--interval") > 0) {
    rimo_cli::report("--interval applies to --mode single only");
    return rimo_cli::kUsage;
  }
  // The session keeps a reference to options, not a copy; the object lives in this function until
  // record() returns.
  return rimo_record::record(options);
}

}  // namespace

int main(int argc, char** argv) { return rimo_cli::runMain(argc, argv, runProgram); }
