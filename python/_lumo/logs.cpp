// Logs read through the log library's decoder (the player's own dispatch and decoding):
// scan by scan, as whole arrays, checked, summarised.

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include <lumo/geometry/position.h>
#include <lumo/log/log_decoder.h>
#include <lumo/sensor/convert_to_points.h>
#include <lumo/sensor/scan_geometry.h>
#include "summary/log_summary.h"
#include "summary/summary_json.h"

#include "bindings.h"

namespace lumo_python {

namespace {

// The damage of a log as the feeder finds it, every entry, and sorted to the scans it bears
// on as rimo-log export names it: a scan block's own, and that of the blocks between the
// scans, which counts for the next scan unless a parameter block comes first.
class DamageSorter : public LogFeeder::Observer {
 public:
  void blockRead(const LogFeeder::Block& block) override {
    if (block.kind == LogFeeder::BlockKind::Parameter) between_.clear();
    if (block.kind != LogFeeder::BlockKind::Scan) return;
    scan_block_ = block.number;
    scan_.swap(between_);
    between_.clear();
  }

  void damageFound(const LogFeeder::Damage& damage) override {
    all_.push_back(damageOf(damage));
    (damage.block == scan_block_ ? scan_ : between_).push_back(all_.back());
  }

  // Of the scan just decoded.
  std::vector<Damage> takeScanDamage() { return std::move(scan_); }
  const std::vector<Damage>& all() const { return all_; }

 private:
  long scan_block_ = -1;
  std::vector<Damage> scan_;     // bears on the scan read last
  std::vector<Damage> between_;  // found since, for the next scan
  std::vector<Damage> all_;
};

// A log, decoded one scan at a time.
class LogScans {
 public:
  explicit LogScans(const std::string& path) : path_(path) {
    requireReadable(path);
    decoder_ = std::make_unique<LogDecoder>(path);
    decoder_->setObserver(&damage_);
  }

  // The next scan into data; false at the end of the log. Raises LogError on a read error.
  bool next(std::vector<long>& data, long& timestamp) {
    timestamp = -1;
    if (decoder_->next(data, &timestamp)) return true;
    const RimoLogReader& reader = decoder_->reader();
    if (!reader.eof() && reader.failed()) {
      throw LogFailure{path_ + ":" + std::to_string(reader.blockLine()) +
                       ": cannot be read further"};
    }
    return false;
  }

  const LogFeeder::Scan& scan() const { return decoder_->scan(); }
  DamageSorter& damage() { return damage_; }

 private:
  std::string path_;
  DamageSorter damage_;
  std::unique_ptr<LogDecoder> decoder_;
};

// lumo.Log: open_log's iterator.
class Log {
 public:
  explicit Log(const std::string& path) : path_(path) {
    py::gil_scoped_release release;
    scans_ = std::make_unique<LogScans>(path);
  }

  Scan next() {
    if (!scans_) throw py::stop_iteration();
    std::vector<long> data;
    long timestamp = -1;
    bool more = false;
    {
      py::gil_scoped_release release;
      more = scans_->next(data, timestamp);
    }
    if (!more) {
      close();
      throw py::stop_iteration();
    }
    const LogFeeder::Scan& scan = scans_->scan();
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

  void close() { scans_.reset(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<LogScans> scans_;
  AngleCache angles_;
};

// The rows of distances, each of `width`, in one block of memory that becomes the numpy
// array as it is. It grows by realloc, which moves the pages of a large block instead of
// copying them (a vector's growth copied and touched fresh pages, and twice the rows' memory
// was held while it did). A longer scan widens every row before it, in place.
class DistanceRows {
 public:
  DistanceRows() = default;
  ~DistanceRows() { std::free(values_); }
  DistanceRows(const DistanceRows&) = delete;
  DistanceRows& operator=(const DistanceRows&) = delete;

  void add(const std::vector<long>& data) {
    if (data.size() > width_) widen(data.size());
    reserve(size_ + width_);
    long* row = values_ + size_;
    std::copy(data.begin(), data.end(), row);
    std::fill(row + data.size(), row + width_, 0L);
    size_ += width_;
    ++rows_;
  }

  py::array_t<std::int64_t> release() {
    const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(rows_),
                                         static_cast<py::ssize_t>(width_)};
    if (size_ == 0) return py::array_t<std::int64_t>(shape);
    // Only what is used stays: shrinking a large block returns its pages.
    if (void* fitted = std::realloc(values_, size_ * sizeof(long)))
      values_ = static_cast<long*>(fitted);
    long* values = values_;
    values_ = nullptr;
    size_ = capacity_ = rows_ = width_ = 0;
    py::capsule owner(values, [](void* pointer) { std::free(pointer); });
    return py::array_t<std::int64_t>(shape, values, owner);
  }

 private:
  void reserve(std::size_t size) {
    if (size <= capacity_) return;
    const std::size_t capacity = std::max({size, 2 * capacity_, std::size_t{4096}});
    void* grown = std::realloc(values_, capacity * sizeof(long));
    if (grown == nullptr) throw std::bad_alloc();
    values_ = static_cast<long*>(grown);
    capacity_ = capacity;
  }

  void widen(std::size_t width) {
    reserve(rows_ * width);
    // From the last row on, so that no row is overwritten before it has moved.
    for (std::size_t row = rows_; row-- > 0;) {
      std::copy_backward(values_ + row * width_, values_ + (row + 1) * width_,
                         values_ + row * width + width_);
      std::fill(values_ + row * width + width_, values_ + (row + 1) * width, 0L);
    }
    size_ = rows_ * width;
    width_ = width;
  }

  long* values_ = nullptr;
  std::size_t capacity_ = 0;  // longs
  std::size_t size_ = 0;      // longs in the rows
  std::size_t rows_ = 0;
  std::size_t width_ = 0;
};

// read_log: the whole log as columns, gathered without the GIL, then handed to numpy.
struct LogColumns {
  std::vector<long> index, line, timestamp, lengths, parameter_index;
  std::vector<bool> damaged;
  DistanceRows distances;
  std::vector<lumo::SensorParameter> parameters;
  std::vector<Damage> damage;

  void add(const LogFeeder::Scan& scan, const std::vector<long>& data, long time,
           bool scan_damaged) {
    index.push_back(scan.index);
    line.push_back(scan.line);
    timestamp.push_back(time);
    lengths.push_back(static_cast<long>(data.size()));
    if (parameters.empty() || parameters.back() != scan.parameter) {
      parameters.push_back(scan.parameter);
    }
    parameter_index.push_back(static_cast<long>(parameters.size()) - 1);
    damaged.push_back(scan_damaged);
    distances.add(data);
  }
};

py::dict readLog(const std::string& path) {
  LogColumns columns;
  {
    py::gil_scoped_release release;
    LogScans scans(path);
    std::vector<long> data;
    long timestamp = -1;
    while (scans.next(data, timestamp)) {
      const bool damaged = !scans.damage().takeScanDamage().empty();
      columns.add(scans.scan(), data, timestamp, damaged);
    }
    columns.damage = scans.damage().all();
  }
  std::vector<std::uint8_t> damaged(columns.damaged.begin(), columns.damaged.end());
  py::dict result;
  result["path"] = path;
  result["index"] = adopt(std::move(columns.index));
  result["line"] = adopt(std::move(columns.line));
  result["timestamp"] = adopt(std::move(columns.timestamp));
  result["lengths"] = adopt(std::move(columns.lengths));
  result["distances"] = columns.distances.release();
  result["parameters"] = columns.parameters;
  result["parameter_index"] = adopt(std::move(columns.parameter_index));
  result["damaged"] = adopt(std::move(damaged)).attr("astype")("bool");
  result["damage"] = columns.damage;
  return result;
}

// Where the scan view places the sensor, as rimo-log export --cartesian does: at the origin,
// its front toward +y.
const lumo::Position kViewSensorPosition{0, 0, lumo::deg(90)};

// The long table of rimo-log export: one row per reading the view keeps.
struct ReadingColumns {
  std::vector<long> scan, timestamp, step, distance;
  std::vector<double> angle;
  std::vector<long> x, y;  // whole millimetres, as the export writes them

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
    thread_local std::vector<lumo::Point> points;
    thread_local std::vector<int> steps;
    points.clear();
    steps.clear();
    lumo::convertToPoints(points, geometry, data, kViewSensorPosition, &steps);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const int step = steps[i];
      columns.add(index, time, step, geometry.angleOf(step), data[static_cast<std::size_t>(step)]);
      columns.x.push_back(points[i].x);
      columns.y.push_back(points[i].y);
    }
    return;
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    const int step = static_cast<int>(i);
    const double radians = geometry.angleOf(step);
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
    py::gil_scoped_release release;
    std::vector<long> data;
    for (py::ssize_t row = 0; row < rows.shape(0); ++row) {
      const auto p = static_cast<std::size_t>(which(row));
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

std::vector<Damage> check(const std::string& path) {
  py::gil_scoped_release release;
  LogScans scans(path);
  std::vector<long> data;
  long timestamp = -1;
  long count = 0;
  while (scans.next(data, timestamp)) ++count;
  std::vector<Damage> damage = scans.damage().all();
  // As rimo-log check names a log without scans, although no block of it is damaged.
  if (count == 0) damage.push_back(Damage{0, "no_scans", "holds no scans"});
  return damage;
}

std::string infoJson(const std::string& path) {
  py::gil_scoped_release release;
  requireReadable(path);
  return rimo_summary::summaryJson(rimo_summary::summarize(path, rimo_summary::kListedInJson));
}

}  // namespace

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
  m.def(
      "_read_log", [](const std::filesystem::path& path) { return readLog(path.string()); },
      py::arg("path"),
      "The columns of lumo.read_log, as a dict (the package's LogArrays holds them).");
  m.def("_readings", &readings, py::arg("index"), py::arg("timestamp"), py::arg("lengths"),
        py::arg("distances"), py::arg("parameters"), py::arg("parameter_index"),
        py::arg("cartesian"),
        "The long table of rimo-log export for LogArrays' columns, as a dict of numpy columns.");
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
