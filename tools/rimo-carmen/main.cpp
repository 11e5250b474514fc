// rimo-carmen: turns the laser scans of a CARMEN log (FLASER lines, plain or .gz) into a
// log of recorded RIMO 2.0 responses that the player plays: a laser-off and a parameter
// block that matches one reading per degree, a laser-on block, one "GD" scan per FLASER
// line with the recorded spacing as its time stamps, and a closing laser-off block.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "carmen/carmen_log.h"
#include "encoder/rimo_encoder.h"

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

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s CARMEN_LOG[.gz] OUTPUT_LOG [--scans N]\n", program);
  return 2;
}

// Writes the converted log for `carmen` into `out`; false with the reason in `error`, which
// stays empty when writing failed.
bool convert(const char* carmen, long limit, std::ostream& out, long& written, std::string& error) {
  encoder::LogWriter log(out);
  encoder::RangeEcho echo;
  echo.first = 0;
  echo.group = 1;
  written = 0;
  double first_time = 0.0;
  std::vector<long> values;
  const bool read = carmen::forEachLaserScan(
      carmen,
      [&](const carmen::LaserScan& scan) {
        if (limit >= 0 && written >= limit) return;
        const int readings = static_cast<int>(scan.ranges_m.size());
        if (written == 0) {
          first_time = scan.timestamp_s;
          echo.last = readings - 1;
          log.block(encoder::simpleResponse("QT"));
          log.block(encoder::parameterResponse(parameterFor(readings)));
          log.block(encoder::simpleResponse("BM"));
        }
        if (readings != echo.last + 1) return;  // a scan of another width fits no parameters
        values.clear();
        for (double metres : scan.ranges_m) values.push_back(millimetres(metres));
        const long stamp = std::lround((scan.timestamp_s - first_time) * 1000.0) & kTimestampMask;
        log.block(encoder::scanResponse(echo, stamp, values, 0));
        ++written;
      },
      &error);
  if (!read) return false;
  if (written > 0) log.block(encoder::simpleResponse("QT"));
  out.flush();
  return static_cast<bool>(out);  // a failed write leaves error empty
}

// A new file beside `path`, with the permissions a plain create would give it: the log is
// written there and renamed into place only once complete, so a conversion that fails
// (a mistyped or damaged input, a full disk) leaves whatever `path` held as it was.
std::string createPartialFile(const std::string& path) {
  std::string partial = path + ".partial-XXXXXX";
  const int fd = mkstemp(&partial[0]);
  if (fd < 0) return "";
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return partial;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return usage(argv[0]);
  long limit = -1;
  if (argc == 5) {
    if (std::string(argv[3]) != "--scans") return usage(argv[0]);
    char* end = nullptr;
    limit = std::strtol(argv[4], &end, 10);
    if (*end != '\0' || limit <= 0) return usage(argv[0]);
  }

  const std::string partial = createPartialFile(argv[2]);
  if (partial.empty()) {
    std::fprintf(stderr, "%s: cannot be written.\n", argv[2]);
    return 1;
  }
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  long written = 0;
  std::string error;
  const bool converted = out && convert(argv[1], limit, out, written, error);
  out.close();
  if (!converted || std::rename(partial.c_str(), argv[2]) != 0) {
    std::remove(partial.c_str());
    if (converted || error.empty()) error = std::string(argv[2]) + ": cannot be written.";
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%ld scans written to %s\n", written, argv[2]);
  return 0;
}
