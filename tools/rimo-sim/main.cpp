// rimo-sim: a simulated RIMO 2.0 sensor on a pseudo-terminal, or a recorded session of one
// written as a log file.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>

#include "line_rate.h"
#include "pty_sensor.h"
#include "recorder.h"

namespace {

const char kUsage[] =
    "usage: rimo-sim [--baudrate RATE] [--old-protocol] [--refuse-rimo2] [--link PATH]\n"
    "       rimo-sim --record FILE [--mode single|continuous] [--scans N]\n"
    "                [--pp-change-at K] [--time-origin MS]\n"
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
    "100..4000 mm. Time stamps start at MS (0 by default) and step by the scan period.\n";

struct Options {
  rimo_sim::SensorConfig sensor;
  rimo_sim::RecordOptions record;
  std::string record_file;
  std::string link;
};

bool number(const char* text, long* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

// True when path is a symbolic link to target: the link this run made, not one that has
// been replaced meanwhile.
bool linksTo(const std::string& path, const std::string& target) {
  char buffer[4096];
  const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
  return length >= 0 &&
         target.compare(0, std::string::npos, buffer, static_cast<std::size_t>(length)) == 0;
}

bool fail(const std::string& message) {
  std::cerr << "rimo-sim: " << message << "\n" << kUsage;
  return false;
}

bool parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool has_value = i + 1 < argc;
    long value = 0;
    auto numeric = [&](long min) {
      constexpr long kMax = std::numeric_limits<int>::max();
      if (!has_value || !number(argv[++i], &value) || value < min || value > kMax) {
        return fail(option + " needs a number from " + std::to_string(min) + " to " +
                    std::to_string(kMax));
      }
      return true;
    };
    if (option == "--help" || option == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else if (option == "--baudrate") {
      if (!numeric(1)) return false;
      if (!rimo_sim::isLineRate(value))
        return fail(std::string("no standard line rate: ") + argv[i]);
      options->sensor.baudrate = value;
    } else if (option == "--old-protocol") {
      options->sensor.old_protocol = true;
    } else if (option == "--refuse-rimo2") {
      options->sensor.old_protocol = true;
      options->sensor.refuses_rimo2 = true;
    } else if (option == "--link" && has_value) {
      options->link = argv[++i];
    } else if (option == "--record" && has_value) {
      options->record_file = argv[++i];
    } else if (option == "--mode" && has_value) {
      const std::string mode = argv[++i];
      if (mode != "single" && mode != "continuous") {
        return fail("--mode is single or continuous, not " + mode);
      }
      options->record.continuous = mode == "continuous";
    } else if (option == "--scans") {
      if (!numeric(0)) return false;
      options->record.scans = static_cast<int>(value);
    } else if (option == "--pp-change-at") {
      if (!numeric(0)) return false;
      options->record.pp_change_at = static_cast<int>(value);
    } else if (option == "--time-origin") {
      if (!numeric(0)) return false;
      options->record.time_origin = value;
    } else {
      return fail("unknown option or missing value: " + option);
    }
  }
  return true;
}

int recordSession(const Options& options) {
  std::ofstream out(options.record_file, std::ios::binary);
  if (!out) {
    std::cerr << "rimo-sim: cannot write " << options.record_file << ": " << std::strerror(errno)
              << "\n";
    return 1;
  }
  rimo_sim::record(options.sensor, options.record, out);
  out.close();
  if (!out) {
    std::cerr << "rimo-sim: writing " << options.record_file << " failed\n";
    return 1;
  }
  return 0;
}

int runSensor(const Options& options) {
  // Blocked before the sensor's thread starts, so that only sigwait below takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  rimo_sim::PtySensor sensor(options.sensor);
  if (!sensor.start()) {
    std::cerr << "rimo-sim: " << sensor.what() << "\n";
    return 1;
  }
  if (!options.link.empty()) {
    // A link left by an earlier run is replaced; anything else at that path is not ours.
    struct stat existing;
    if (::lstat(options.link.c_str(), &existing) == 0) {
      if (!S_ISLNK(existing.st_mode)) {
        std::cerr << "rimo-sim: " << options.link << " exists and is no link; not replaced\n";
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
  std::cerr << "rimo-sim: a sensor answers at " << options.sensor.baudrate << " baud on "
            << sensor.devicePath() << "; Ctrl-C ends it\n";
  int signal_number = 0;
  sigwait(&signals, &signal_number);
  sensor.stop();
  if (!options.link.empty() && linksTo(options.link, sensor.devicePath())) {
    ::unlink(options.link.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, &options)) return 2;
  if (!options.record_file.empty()) return recordSession(options);
  return runSensor(options);
}
