// rimo-sim: a simulated RIMO 2.0 sensor on a pseudo-terminal, or a recorded session of one
// written as a log file.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>

#include "cli/program.h"
#include "files/output_file.h"
#include "line_rate.h"
#include "pty_sensor.h"
#include "recorder.h"

namespace {

// The defaults and limits in this text are written out by hand: a change to the option defaults
// has to be made here and in describe() as well.
const char kDescription[] =
    "A simulated RIMO 2.0 sensor on a pseudo-terminal, or a recorded session of one.\n"
    "\n"
    "Without --record: opens a pseudo-terminal, prints its path and answers there as a\n"
    "sensor until interrupted. It answers only when the line runs at its rate (RATE,\n"
    "115200 by default; \"SS\" changes it). --old-protocol makes it an older sensor that\n"
    "answers \"E\" until \"RIMO2.0\", --refuse-rimo2 one that refuses that too. --link makes\n"
    "PATH a symbolic link to the terminal while it runs.\n"
    "\n"
    "With --record: writes a session of N scans (10 by default) to FILE in the log format\n"
    "the player reads, single-shot \"GD\" scans or a continuous \"MD\" capture; with\n"
    "--pp-change-at a \"PP\" block before scan K (from 0) changes the distance limits to\n"
    "100..4000 mm. Time stamps start at MS (0 by default) and step by the scan period.";

// Everything the command line can set. With record_file set, only sensor, record and force matter;
// without it, only sensor and link do.
struct Options {
  rimo_sim::SensorConfig sensor;
  rimo_sim::RecordOptions record;
  std::string record_file;
  bool force = false;  // an existing record_file may be replaced
  std::string link;
};

// True when path is a symbolic link to target: the link this run made, not one that has
// been replaced meanwhile.
bool linksTo(const std::string& path, const std::string& target) {
  char buffer[4096];
  // readlink writes no terminating zero and returns the length, or -1 on failure, for instance
  // when path is gone or no link. The comparison therefore takes exactly length bytes, and a
  // target longer than the buffer is cut off and does not match.
  const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
  return length >= 0 &&
         target.compare(0, std::string::npos, buffer, static_cast<std::size_t>(length)) == 0;
}

// The options into app; filled into options by the parse.
void describe(CLI::App& app, Options& options) {
  // The app keeps references into options, so options must stay alive and in place until the parse
  // is done.
  constexpr int kMax = std::numeric_limits<int>::max();
  app.add_option("--baudrate", options.sensor.baudrate, "The rate it answers at (115200)")
      ->type_name("RATE")
      ->check(CLI::Validator(
          [](std::string& text) {
            const long rate = std::strtol(text.c_str(), nullptr, 10);
            // A CLI11 validator accepts by returning an empty string; any other text is the error
            // shown to the user.
            return rimo_sim::isLineRate(rate) ? std::string() : "no standard line rate: " + text;
          },
          "", "line rate"))
      ->check(CLI::Range(1, kMax));
  app.add_flag("--old-protocol", options.sensor.old_protocol,
               "An older sensor: answers \"E\" until \"RIMO2.0\"");
  app.add_flag("--refuse-rimo2", options.sensor.refuses_rimo2,
               "An older sensor that refuses \"RIMO2.0\" as well");
  app.add_option("--link", options.link, "A symbolic link to the terminal while it runs")
      ->type_name("PATH");
  app.add_option("--record", options.record_file, "Write a recorded session to FILE instead")
      ->type_name("FILE");
  app.add_flag("--force", options.force, "Replace the --record FILE when it exists");
  // The field is a bool while the option is a word, hence a callback. IsMember restricts the word
  // to the two allowed, so whatever is not "continuous" here means single.
  app.add_option_function<std::string>(
         "--mode",
         [&options](const std::string& mode) { options.record.continuous = mode == "continuous"; },
         "single (\"GD\" scans, the default) or continuous (\"MD\")")
      ->check(CLI::IsMember({"single", "continuous"}));
  app.add_option("--scans", options.record.scans, "Scans in the session (10)")
      ->type_name("N")
      ->check(CLI::Range(0, kMax));
  app.add_option("--pp-change-at", options.record.pp_change_at,
                 "A \"PP\" block before scan K narrows the limits to 100..4000 mm")
      ->type_name("K")
      ->check(CLI::Range(0, kMax));
  // Range takes both bounds as one type, so kMax is widened to long to match 0L.
  app.add_option("--time-origin", options.record.time_origin, "The first time stamp (0)")
      ->type_name("MS")
      ->check(CLI::Range(0L, static_cast<long>(kMax)));
}

int recordSession(const Options& options) {
  // A session that cannot be written completely leaves whatever FILE held as it was.
  rimo_files::OutputFile file;
  if (!file.open(options.record_file, options.force)) return rimo_cli::exitWith(file.status());
  rimo_sim::record(options.sensor, options.record, file.stream());
  // Nothing is checked between record and here: commit alone decides whether the session counts as
  // written.
  if (!file.commit()) {
    rimo_cli::report(file.what());
    return rimo_cli::kProblem;
  }
  return rimo_cli::kSuccess;
}

// Runs the sensor until a signal comes. The order matters: block the signals, start the sensor,
// make the link, and print the path last, so that whoever reads it finds terminal and link ready.
int runSensor(const Options& options) {
  // Blocked before the sensor's thread starts, so that only sigwait below takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // A new thread inherits this mask. A signal that arrives during the setup below stays pending
  // until sigwait takes it, so an early Ctrl-C still goes through the cleanup at the end.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  rimo_sim::PtySensor sensor(options.sensor);
  const rimo_status::Status started = sensor.start();
  // The early returns from here on need no stop(): the destructor of sensor does that.
  if (!started.ok()) return rimo_cli::exitWith(started);
  if (!options.link.empty()) {
    // A link left by an earlier run is replaced; anything else at that path is not ours.
    struct stat existing;
    // lstat looks at the link itself. stat would follow it and fail on a link whose terminal has
    // gone, and symlink would then fail because the path is still taken.
    if (::lstat(options.link.c_str(), &existing) == 0) {
      if (!S_ISLNK(existing.st_mode)) {
        std::cerr << rimo_cli::programName() << ": " << options.link
                  << " exists and is no link; not replaced\n";
        return 1;
      }
      ::unlink(options.link.c_str());
    }
    if (::symlink(sensor.devicePath().c_str(), options.link.c_str()) != 0) {
      std::cerr << "rimo-sim: cannot link " << options.link << ": " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  std::cout << sensor.devicePath() << std::endl;
  // A script that reads the port from standard output would wait for it in vain.
  const bool told = rimo_cli::flushStandardOutput(rimo_cli::kSuccess) == rimo_cli::kSuccess;
  // If the path could not be written, the wait is skipped but the cleanup still runs, and the exit
  // status is kProblem.
  if (told) {
    std::cerr << "rimo-sim: a sensor answers at " << options.sensor.baudrate << " baud on "
              << sensor.devicePath() << "; Ctrl-C ends it\n";
    int signal_number = 0;
    sigwait(&signals, &signal_number);
  }
  sensor.stop();
  // devicePath() keeps its value after stop(), so the link can still be compared. A link that a
  // later run has pointed at another terminal is left in place.
  if (!options.link.empty() && linksTo(options.link, sensor.devicePath())) {
    ::unlink(options.link.c_str());
  }
  return told ? rimo_cli::kSuccess : rimo_cli::kProblem;
}

int runProgram(int argc, char** argv) {
  rimo_cli::setProgramName("rimo-sim");
  CLI::App app(kDescription);
  rimo_cli::addVersionFlag(app);
  Options options;
  describe(app, options);
  const std::optional<int> parsed = rimo_cli::parseCommandLine(app, argc, argv);
  // A value here is an exit status: the command line has already settled the run and nothing is
  // started.
  if (parsed) return *parsed;
  // Refusing "RIMO2.0" only makes sense for an older sensor, so --refuse-rimo2 alone implies
  // --old-protocol, for a recording as well as for a live sensor.
  if (options.sensor.refuses_rimo2) options.sensor.old_protocol = true;
  if (!options.record_file.empty()) return recordSession(options);
  return runSensor(options);
}

}  // namespace

int main(int argc, char** argv) { return rimo_cli::runMain(argc, argv, runProgram); }
