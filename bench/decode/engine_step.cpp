// The engine's real step, for the decode benchmark: the calls of the player's engine for
// each scan it shows, on the same feeder, without the window and its view.

#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/geometry/point.h>
#include <lumo/log/log_feeder.h>
#include <lumo/log/rimo_log_reader.h>
#include <lumo/sensor/convert_to_points.h>
#include <lumo/sensor/dax_ctrl.h>
#include "bench_decoders.h"

namespace {

constexpr int kScanEntries = 726;  // 44 leading zeros and steps 44..725

}  // namespace

DecodeCount runEngineSteps(const std::string& path, bool with_points) {
  DecodeCount count;
  RimoLogReader reader(path);
  lumo::CustomConnection connection;
  lumo::DaxCtrl sensor;
  std::vector<std::string> pending_block;
  LogFeeder feeder(connection, sensor, pending_block);
  feeder.start(reader);
  std::vector<long> data;
  long timestamp = 0;
  // As the engine's nextData: the scan read ahead is shown, then the next one read ahead.
  while (feeder.readAhead() == LogFeeder::Stop::Scan) {
    feeder.prepareCapture();
    const int captured = sensor.capture(data, &timestamp);
    feeder.finishCapture();
    ++count.scans;
    if (captured != kScanEntries || feeder.scan().reception.result != lumo::GxReply) ++count.bad;
    if (with_points && captured > 0) {
      // The view converts every captured scan into a new frame of points of its own.
      std::vector<lumo::Point> points;
      lumo::convertToPoints(points, &sensor, data);
      if (points.empty()) ++count.bad;
    }
  }
  return count;
}
