// rimo-record: records a live RIMO 2.0 sensor into a log that the player and rimo-log read.

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "cli/program.h"
#include "record_session.h"

namespace {

const char kDescription[] =
    "Records a RIMO 2.0 sensor on a serial port into a log that rimo-player plays and\n"
    "rimo-log reads: the sensor's responses as they came, one block each, beginning with\n"
    "its parameters, so that playback shows the scans it sent at their recorded spacing.\n"
    "\n"
    "Continuous mode records the sensor's stream of scans (\"MD\"); single mode asks for\n"
    "one scan (\"GD\") every interval. The recording ends after --scans or --seconds, or\n"
    "on Ctrl-C: the stream is stopped, the laser switched off, and the log, which ends on\n"
    "the last complete response, is renamed into place. A sensor that stops answering\n"
    "(a pulled cable) ends it the same way, keeping every scan received before, with exit\n"
    "status 1. DEVICE is a path, or a name under /dev/ (ttyUSB0).";

// The rates to run at: those the controller also finds a sensor at. A sensor switched to
// 57600 keeps it until it is switched off, and the next connect, which looks for it at
// these rates only, would not find it.
const std::vector<long> kRates = {19200, 38400, 115200};

void describe(CLI::App& app, rimo_record::RecordOptions& options) {
  constexpr int kMax = std::numeric_limits<int>::max();
  app.add_option("DEVICE", options.device, "The sensor's serial port")->required();
  app.add_option("-o,--output", options.output,
                 "The log to write; written beside it and renamed into place at the end")
      ->type_name("LOG")
      ->required();
  app.add_option("--baudrate", options.baudrate,
                 "The line rate to run at: 19200, 38400 or 115200 (115200); the rate "
                 "the sensor answers at is found first")
      ->type_name("B")
      ->check(CLI::IsMember(kRates));
  app.add_option_function<std::string>(
         "--mode",
         [&options](const std::string& mode) { options.continuous = mode == "continuous"; },
         "continuous (the sensor's stream, the default) or single (one scan every interval)")
      ->type_name("MODE")
      ->check(CLI::IsMember({"single", "continuous"}));
  auto* scans = app.add_option("--scans", options.scans, "Stop after N scans")
                    ->type_name("N")
                    ->check(CLI::Range(1L, static_cast<long>(kMax)));
  app.add_option("--seconds", options.seconds, "Stop after S seconds")
      ->type_name("S")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            char* end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            const bool good =
                end != text.c_str() && *end == '\0' && std::isfinite(seconds) && seconds > 0;
            return good ? "" : text + " is no time in seconds above 0";
          },
          "", ""))
      ->excludes(scans);
  app.add_option("--interval", options.interval_msec,
                 "Single mode: milliseconds between the requests (the sensor's scan period)")
      ->type_name("MS")
      ->check(CLI::Range(0, kMax));
  app.add_flag("--force", options.force, "Replace an existing log");
}

int runProgram(int argc, char** argv) {
  rimo_cli::setProgramName("rimo-record");
  CLI::App app(kDescription);
  rimo_cli::addVersionFlag(app);
  rimo_record::RecordOptions options;
  describe(app, options);
  app.footer(
      "Exit status: 0 when the recording ended as asked (a limit or Ctrl-C), 1 when the "
      "sensor did not answer or stopped answering, or the log could not be written, 2 for a "
      "wrong command line or an output that may not be replaced.");
  const int parsed = rimo_cli::parseCommandLine(app, argc, argv);
  if (parsed >= 0) return parsed;
  if (options.continuous && app.count("--interval") > 0) {
    rimo_cli::report("--interval applies to --mode single only");
    return rimo_cli::kUsage;
  }
  return rimo_record::record(options);
}

}  // namespace

int main(int argc, char** argv) { return rimo_cli::runMain(argc, argv, runProgram); }
