/*
 * Produces the benchmark's input: ranges resampled from a CARMEN recording or computed from a
 * formula, then encoded block by block into a log. Both sources give 682 values a scan, so the
 * writer can take either.
 */
#include "bench_log.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <lumo/geometry/angle.h>
#include "carmen/carmen_log.h"
#include "encoder/rimo_encoder.h"

namespace {

constexpr int kFirstStep = 44;
constexpr int kLastStep = 725;
constexpr int kFrontStep = 384;
constexpr int kStepsPerTurn = 1024;
constexpr int kMeasuredSteps = kLastStep - kFirstStep + 1;
using lumo::kPi;

// FLASER readings run from -90 to +89 degrees; steps beyond that see nothing.
std::vector<long> resample(const std::vector<double>& metres) {
  std::vector<long> ranges(kMeasuredSteps, 0);
  for (int i = 0; i < kMeasuredSteps; ++i) {
    // Step 384 looks straight ahead and becomes reading 90. Step 44 lies at about -119.5 degrees,
    // which gives reading -30, so it is skipped and stays 0.
    const double degrees = (kFirstStep + i - kFrontStep) * 360.0 / kStepsPerTurn;
    const long reading = std::lround(degrees) + 90;
    if (reading < 0 || reading >= static_cast<long>(metres.size())) continue;
    const double m = metres[reading];
    // Readings of 80 m or more count as no return and stay 0.
    if (m > 0 && m < 80) ranges[i] = std::lround(m * 1000);
  }
  return ranges;
}

}  // namespace

std::vector<std::vector<long>> carmenScans(const std::string& gz_path) {
  std::vector<std::vector<long>> scans;
  rimo_carmen::forEachLaserScan(gz_path, [&](const rimo_carmen::LaserScan& scan) {
    scans.push_back(resample(scan.ranges_m));
  });
  return scans;
}

std::vector<long> syntheticScan(int index) {
  std::vector<long> ranges(kMeasuredSteps);
  for (int i = 0; i < kMeasuredSteps; ++i) {
    const double angle = (kFirstStep + i - kFrontStep) * 2 * kPi / kStepsPerTurn;
    // The floor of 0.3 keeps the wall within 10000 mm where the cosine nears 0.
    const double wall = 3000 / std::max(std::fabs(std::cos(angle)), 0.3);
    ranges[i] = std::lround(wall) + (i * 31 + index * 7) % 50;
  }
  return ranges;
}

bool writeBenchLog(const std::string& path, int scans,
                   const std::vector<std::vector<long>>& ranges) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  rimo_encoder::LogWriter log(out);
  log.block(rimo_encoder::simpleResponse("BM"));
  log.block(rimo_encoder::parameterResponse(rimo_encoder::defaultParameter()));
  rimo_encoder::RangeEcho echo;  // GD0044072501
  for (int i = 0; i < scans; ++i) {
    const auto& values = ranges.empty() ? syntheticScan(i) : ranges[i % ranges.size()];
    // The time stamp keeps 24 bits: scan 167773 would be at 16777300 ms and is written as 84.
    log.block(rimo_encoder::scanResponse(echo, (i * 100L) & 0xffffff, values, 0));
  }
  // Flushing first lets a write error still held in the buffer show in the result.
  return static_cast<bool>(out.flush());
}
