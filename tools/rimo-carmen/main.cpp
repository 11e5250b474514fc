// rimo-carmen: turns the laser scans of a CARMEN log (FLASER lines, plain or .gz) into a
// log of recorded RIMO 2.0 responses that the player plays: a laser-off and a parameter
// block that matches one reading per degree, a laser-on block, one "GD" scan per FLASER
// line with the recorded spacing as its time stamps, and a closing laser-off block.

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "carmen/carmen_log.h"
#include "cli/program.h"
#include "encoder/rimo_encoder.h"
#include "files/input_file.h"
#include "files/output_file.h"

namespace {

constexpr long kLargestThreeCharacterValue = (1L << 18) - 1;
constexpr long kTimestampMask = (1L << 24) - 1;  // the sensor's time stamp counts 24 bits

// One reading per degree, the first at -90 degrees, so step 90 faces straight ahead.
// Readings of about 81.8 m mean "no return": the distance limit of 80 m hides them.
lumo::SensorParameter parameterFor(int readings) {
  lumo::SensorParameter p;
  p.model = "CARMEN FLASER (recorded)";
  p.distanceMin = 20;
  p.distanceMax = 80000;
  p.areaResolution = 360;
  p.areaMin = 0;
  p.areaMax = readings - 1;
  p.areaFront = 90;
  p.scanRpm = 300;
  return p;
}

long millimetres(double metres) {
  const long mm = std::lround(metres * 1000.0);
  return mm < 0 ? 0 : mm > kLargestThreeCharacterValue ? kLargestThreeCharacterValue : mm;
}

// Writes the converted log for `carmen` into `file`: ok, or a problem that says why the log
// could not be read or its conversion written.
rimo_status::Status convert(const char* carmen, long limit, rimo_files::OutputFile& file,
                            long& written) {
  std::ostream& out = file.stream();
  rimo_encoder::LogWriter log(out);
  rimo_encoder::RangeEcho echo;
  echo.first = 0;
  echo.group = 1;
  written = 0;
  double first_time = 0.0;
  std::vector<long> values;
  const rimo_status::Status read =
      rimo_carmen::forEachLaserScan(carmen, [&](const rimo_carmen::LaserScan& scan) {
        if (limit >= 0 && written >= limit) return;
        const int readings = static_cast<int>(scan.ranges_m.size());
        if (written == 0) {
          first_time = scan.timestamp_s;
          echo.last = readings - 1;
          log.block(rimo_encoder::simpleResponse("QT"));
          log.block(rimo_encoder::parameterResponse(parameterFor(readings)));
          log.block(rimo_encoder::simpleResponse("BM"));
        }
        if (readings != echo.last + 1) return;  // a scan of another width fits no parameters
        values.clear();
        for (double metres : scan.ranges_m) values.push_back(millimetres(metres));
        const long stamp = std::lround((scan.timestamp_s - first_time) * 1000.0) & kTimestampMask;
        log.block(rimo_encoder::scanResponse(echo, stamp, values, 0));
        ++written;
      });
  if (!read.ok()) return read;
  if (written > 0) log.block(rimo_encoder::simpleResponse("QT"));
  out.flush();
  return out ? rimo_status::Status() : rimo_status::Status::problem(file.what());
}

int runProgram(int argc, char** argv) {
  rimo_cli::setProgramName("rimo-carmen");
  CLI::App app(
      "Turns the laser scans of a CARMEN log (FLASER lines, plain or .gz) into a log\n"
      "of recorded RIMO 2.0 responses that the player plays.");
  rimo_cli::addVersionFlag(app);
  std::string input;
  std::string output;
  long limit = -1;
  bool force = false;
  app.add_option("CARMEN_LOG", input, "The CARMEN log, plain or gzip-compressed (.gz)")->required();
  app.add_option("OUTPUT_LOG", output,
                 "The log to write; written beside it and renamed into place when complete")
      ->required();
  app.add_option("--scans", limit, "Convert only the first N scans")
      ->type_name("N")
      ->check(CLI::Range(1L, static_cast<long>(std::numeric_limits<int>::max())));
  app.add_flag("--force", force, "Replace OUTPUT_LOG when it exists");
  const std::optional<int> parsed = rimo_cli::parseCommandLine(app, argc, argv);
  if (parsed) return *parsed;

  const rimo_status::Status readable = rimo_files::checkReadable(input);
  if (!readable.ok()) {
    rimo_cli::report(rimo_cli::located(input, 0, readable.text()));
    return readable.code();
  }
  rimo_files::OutputFile file;
  if (!file.open(output, force, input)) return rimo_cli::exitWith(file.status());
  long written = 0;
  rimo_status::Status converted = convert(input.c_str(), limit, file, written);
  // A commit refused by a file that appeared meanwhile is a failed write all the same.
  if (converted.ok() && !file.commit()) converted = rimo_status::Status::problem(file.what());
  if (!converted.ok()) return rimo_cli::exitWith(converted);
  std::cout << written << " scans written to " << output << "\n";
  return rimo_cli::kSuccess;
}

}  // namespace

int main(int argc, char** argv) { return rimo_cli::runMain(argc, argv, runProgram); }
