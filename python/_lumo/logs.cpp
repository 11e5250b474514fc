// Logs read through the log library's decoder (the player's own dispatch and decoding):
// scan by scan, checked, summarised (the whole log as arrays: read_log.cpp).

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <lumo/geometry/position.h>
#include <lumo/log/log_decoder.h>
#include <lumo/sensor/convert_to_points.h>
#include <lumo/sensor/scan_geometry.h>
#include "summary/log_clock.h"
#include "summary/log_summary.h"
#include "summary/summary_json.h"

#include "bindings.h"
#include "log_scans.h"
#include "read_log.h"

namespace lumo_python {

namespace {

// lumo.Log: open_log's iterator.
class Log {
 public:
  // The GIL is released while the log is opened. If LogScans throws, unwinding takes the GIL back
  // and no Log comes into being.
  explicit Log(const std::string& path) : path_(path) {
    py::gil_scoped_release release;
    scans_ = std::make_unique<LogScans>(path);
  }

  // Works in three steps: the end check with the GIL held, decoding into plain C++ locals without
  // it, then building the Python values with it again. After the last scan scans_ is null, so
  // further calls raise StopIteration at once.
  Scan next() {
    if (!scans_) throw py::stop_iteration();
    // A new vector for each scan, because its storage is given away to adopt below and cannot be
    // filled again.
    std::vector<long> data;
    long timestamp = -1;
    bool more = false;
    {
      py::gil_scoped_release release;
      more = scans_->next(data, timestamp);
    }
    if (!more) {
      // Dropping the decoder before raising lets the file go at the end of the iteration, not when
      // Python drops the Log.
      close();
      throw py::stop_iteration();
    }
    const LogFeeder::Scan& scan = scans_->scan();
    // The distances stay empty here because the angles still need data.size(). Moving data into
    // adopt before this point would leave no dependable size to ask for.
    Scan result{scan.index,
                scan.line,
                timestamp,
                {},
                angles_.angles(scan.parameter, data.size()),
                scan.parameter,
                scans_->damage().takeScanDamage()};
    result.distances = adopt(std::move(data));
    return result;
  }

  // Resetting a null pointer does nothing, so closing twice, or after the end was reached, is
  // harmless.
  void close() { scans_.reset(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<LogScans> scans_;
  // Used in next() after the GIL is back, so the GIL keeps two threads from using it at the same
  // time.
  AngleCache angles_;
};

// Where the scan view places the sensor, as rimo-log export --cartesian does: at the origin,
// its front toward +y.
const lumo::Position kViewSensorPosition{0, 0, lumo::deg(90)};

// The long table of rimo-log export: one row per reading the view keeps.
struct ReadingColumns {
  // Entry i of each vector belongs to the same reading. x and y are either as long as the others
  // or, without cartesian, empty.
  std::vector<long> scan, timestamp, step, distance;
  std::vector<double> angle;
  std::vector<long> x, y;  // whole millimetres, as the export writes them

  // Leaves x and y alone: a caller that has points must push one of each right after, or the
  // columns stop lining up.
  void add(long index, long time, int at, double radians, long value) {
    scan.push_back(index);
    timestamp.push_back(time);
    step.push_back(at);
    angle.push_back(radians);
    distance.push_back(value);
  }
};

// Every reading the scan view keeps of one scan, found as rimo-log export finds them: by the
// view's own conversion when points are asked for (which names each point's step), else by
// the scan geometry's rule (kept, and in a direction at all).
void addReadings(ReadingColumns& columns, long index, long time, const std::vector<long>& data,
                 const lumo::ScanGeometry& geometry, bool cartesian) {
  if (cartesian) {
    // Kept per thread so that the buffers' memory is used again from scan to scan; the clear()
    // calls drop the points of the scan before.
    thread_local std::vector<lumo::Point> points;
    thread_local std::vector<int> steps;
    points.clear();
    steps.clear();
    // steps runs parallel to points. If two points come back with steps 3 and 7, the loop writes
    // rows for data[3] and data[7], and the other readings give none.
    lumo::convertToPoints(points, geometry, data, kViewSensorPosition, &steps);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const int step = steps[i];
      // The angle is the geometry's own for the step, not one worked out from the point, so
      // angle_rad means the same with and without cartesian.
      columns.add(index, time, step, geometry.angleOf(step), data[static_cast<std::size_t>(step)]);
      columns.x.push_back(points[i].x);
      columns.y.push_back(points[i].y);
    }
    return;
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    const int step = static_cast<int>(i);
    const double radians = geometry.angleOf(step);
    // Readings left out leave gaps in the step column: when the middle one of three is dropped,
    // the rows carry steps 0 and 2.
    if (geometry.keeps(data[i]) && std::isfinite(radians)) {
      columns.add(index, time, step, radians, data[i]);
    }
  }
}

py::dict readings(const py::array_t<std::int64_t>& index,
                  const py::array_t<std::int64_t>& timestamp,
                  const py::array_t<std::int64_t>& lengths,
                  const py::array_t<std::int64_t>& distances,
                  const std::vector<lumo::SensorParameter>& parameters,
                  const py::array_t<std::int64_t>& parameter_index, bool cartesian) {
  // unchecked tests the number of dimensions once and no index after that, so the shapes must be
  // compared before the loop reads anything.
  const auto rows = distances.unchecked<2>();
  const auto idx = index.unchecked<1>();
  const auto time = timestamp.unchecked<1>();
  const auto length = lengths.unchecked<1>();
  const auto which = parameter_index.unchecked<1>();
  if (idx.shape(0) != rows.shape(0) || time.shape(0) != rows.shape(0) ||
      length.shape(0) != rows.shape(0) || which.shape(0) != rows.shape(0)) {
    throw py::value_error("the columns of a log differ in length");
  }
  ReadingColumns columns;
  {
    // The loop reads the arrays through their raw accessors and fills C++ vectors, so it needs no
    // GIL. A value_error thrown inside is a C++ exception that becomes a Python one after
    // unwinding has taken the GIL back.
    py::gil_scoped_release release;
    std::vector<long> data;
    for (py::ssize_t row = 0; row < rows.shape(0); ++row) {
      // A negative index turns into a huge unsigned number, so the one comparison with
      // parameters.size() refuses it together with those past the end.
      const auto p = static_cast<std::size_t>(which(row));
      // Holds the length within the row: with rows 5 wide, a length of 7 gives 5 and one of -2
      // gives 0.
      const auto count =
          std::min<py::ssize_t>(std::max<std::int64_t>(length(row), 0), rows.shape(1));
      if (p >= parameters.size())
        throw py::value_error("a scan names parameters that are not there");
      data.assign(rows.data(row, 0), rows.data(row, 0) + count);
      addReadings(columns, idx(row), time(row), data, lumo::ScanGeometry(parameters[p]), cartesian);
    }
  }
  py::dict table;
  table["scan"] = adopt(std::move(columns.scan));
  table["timestamp_ms"] = adopt(std::move(columns.timestamp));
  table["step"] = adopt(std::move(columns.step));
  table["angle_rad"] = adopt(std::move(columns.angle));
  table["distance_mm"] = adopt(std::move(columns.distance));
  if (cartesian) {
    table["x_mm"] = adopt(std::move(columns.x));
    table["y_mm"] = adopt(std::move(columns.y));
  }
  return table;
}

// Each time stamp on the log's time line, as rimo-log export's unwrapped_ms: -1 stays -1.
py::array_t<std::int64_t> unwrapped(const py::array_t<std::int64_t>& timestamp) {
  const auto stamps = timestamp.unchecked<1>();
  // Filled with -1 beforehand, so the rows the loop skips keep it.
  std::vector<std::int64_t> placed(static_cast<std::size_t>(stamps.shape(0)), -1);
  rimo_summary::LogClock clock;
  for (py::ssize_t row = 0; row < stamps.shape(0); ++row) {
    if (stamps(row) < 0) continue;
    // The clock carries its state from row to row, so stamps must go in log order, and a missing
    // one is not shown to it. For 100, -1, 250 it is given 100 and 250, and the middle row stays
    // -1.
    clock.add(static_cast<long>(stamps(row)));
    placed[static_cast<std::size_t>(row)] = clock.unwrapped();
  }
  return adopt(std::move(placed));
}

// Reads the log to its end for the damage gathered on the way; the scans themselves are merely
// counted.
std::vector<Damage> check(const std::string& path) {
  py::gil_scoped_release release;
  LogScans scans(path);
  std::vector<long> data;
  long timestamp = -1;
  long count = 0;
  while (scans.next(data, timestamp)) ++count;
  // A copy, since scans ends with this function and the entry for an empty log may still be added.
  std::vector<Damage> damage = scans.damage().all();
  // As rimo-log check names a log without scans, although no block of it is damaged.
  if (count == 0) damage.push_back(Damage{0, "no_scans", "holds no scans"});
  return damage;
}

std::string infoJson(const std::string& path) {
  py::gil_scoped_release release;
  // Comes first so that a path it refuses raises its error before any summary is begun.
  requireReadable(path);
  return rimo_summary::summaryJson(rimo_summary::summarize(path, rimo_summary::kListedInJson));
}

}  // namespace

// Log has no constructor for Python, so open_log is the way to one. __iter__ and __enter__ return
// the same Python object, as pybind11 finds the existing wrapper of a reference. __exit__ returns
// None, so an exception raised in the with block goes on.
void defineLogs(py::module_& m) {
  py::class_<Log>(m, "Log",
                  "A log opened by open_log: iterating it gives its Scans in order, each decoded\n"
                  "as the player decodes it. One block is read at a time, so memory stays flat\n"
                  "whatever the log's size. Closes at its end, or with close() or a with block.")
      .def("__iter__", [](Log& log) -> Log& { return log; })
      .def("__next__", &Log::next)
      .def("close", &Log::close, "Closes the file; iterating then ends.")
      .def("__enter__", [](Log& log) -> Log& { return log; })
      .def("__exit__", [](Log& log, const py::args&) { log.close(); })
      .def_property_readonly("path", &Log::path, "The log's path as given.");

  m.def(
      "open_log",
      [](const std::filesystem::path& path) { return std::make_unique<Log>(path.string()); },
      py::arg("path"),
      "Opens a log for reading scan by scan: iterating the Log gives a Scan per scan block,\n"
      "damaged ones included, in order. Raises FileNotFoundError, IsADirectoryError or\n"
      "PermissionError for a path that names no readable file, LogError for one that is not\n"
      "a regular file (and, while iterating, for a read that fails).");
  // No GIL guard here: readLog releases the GIL itself around the decoding and needs it again to
  // build the dict.
  m.def(
      "_read_log",
      [](const std::filesystem::path& path, int threads, int parts) {
        return readLog(path.string(), threads, parts);
      },
      py::arg("path"), py::arg("threads") = 0, py::arg("parts") = 0,
      "The columns of lumo.read_log, as a dict (the package's LogArrays holds them), decoded\n"
      "on up to `threads` threads (0: the processors available) in `parts` parts of the log\n"
      "(0: as many as suit its size; 1: on one decoder); the same columns either way, and\n"
      "under \"decoders\" how many decoded parts gave them (1: one decoder read the log).");
  // An array of another number type is converted to int64 on the way in, as array_t does by
  // default.
  m.def("_readings", &readings, py::arg("index"), py::arg("timestamp"), py::arg("lengths"),
        py::arg("distances"), py::arg("parameters"), py::arg("parameter_index"),
        py::arg("cartesian"),
        "The long table of rimo-log export for LogArrays' columns, as a dict of numpy columns.");
  m.def("_unwrapped", &unwrapped, py::arg("timestamp"),
        "Each time stamp with the 24-bit counter's wraps before it added, -1 where none.");
  m.def(
      "check", [](const std::filesystem::path& path) { return check(path.string()); },
      py::arg("path"),
      "The damage of a log, as rimo-log check names it: a Damage per damaged block, in\n"
      "order, and one of kind \"no_scans\" (line 0) for a log without scans; empty when the\n"
      "log is intact. Raises as open_log does.");
  m.def(
      "_info_json", [](const std::filesystem::path& path) { return infoJson(path.string()); },
      py::arg("path"), "What rimo-log info --json prints for the log, as a JSON text.");
}

}  // namespace lumo_python
