#pragma once

// The subcommands of rimo-log, each with the options its command line gives it. Each
// returns the program's exit status (rimo_cli::ExitStatus).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export_writers.h"
#include "scan_time.h"

namespace rimo_log {

struct InfoOptions {
  std::vector<std::string> logs;
  bool json = false;
  int jobs = 0;  // logs at once; 0: the processors available
};

struct CheckOptions {
  std::vector<std::string> logs;
  int jobs = 0;  // logs at once; 0: the processors available
};

struct ExportOptions {
  std::string log;
  std::string output;  // empty: standard output
  Format format = Format::kCsv;
  ScanRange scans;
  std::optional<TimeRange> time;  // --time FROM:TO
  bool cartesian = false;
  bool binary = false;  // binary clouds
  bool metres = false;  // the clouds' x and y in metres, not millimetres
  bool force = false;
  // Bags only.
  std::string topic = "scan";
  std::string frame_id = "laser";
  bool start_given = false;  // --start-time; otherwise from the file's modification time
  std::int64_t start_ns = 0;
};

struct RenderOptions {
  std::string log;
  std::string output;
  long scan = 0;                  // --scan N
  bool many = false;              // --scans given: one picture per scan
  ScanRange scans;                // --scans FIRST:LAST
  std::optional<TimeRange> time;  // --time FROM:TO: one picture per scan, as --scans
  int history_ms = 0;             // --history MS
  double zoom = 20.0;             // --zoom MM_PER_PIXEL
  int width = 800;                // --size WxH
  int height = 600;
  bool rays = true;  // as the player draws
  bool force = false;
  int jobs = 0;  // pictures encoded at once; 0: the processors available
};

int runInfo(const InfoOptions& options);
int runCheck(const CheckOptions& options);
int runExport(const ExportOptions& options);
// The export into a ROS bag (bag_export.cpp), which runExport hands bags to.
int runBagExport(const ExportOptions& options);
int runRender(const RenderOptions& options);

}  // namespace rimo_log
