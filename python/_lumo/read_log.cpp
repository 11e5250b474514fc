// read_log: the whole log as columns, decoded without the GIL. A large log is cut into parts
// that decode at the same time, each on a decoder of its own (log_layout.h), and give the
// columns one decoder gives; one decoder reads a small log, and any log whose parts do not
// agree with each other or with the layout.

#include "read_log.h"

#include <pybind11/stl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include <lumo/system/processors.h>
#include "log_layout.h"
#include "log_scans.h"
#include "parallel.h"

namespace lumo_python {

namespace {

// A part of at least this size: a decoder of its own for less would cost more than it saves.
constexpr std::uint64_t kPartBytes = 1 << 20;
// Parts per thread, so that a thread held up on a busy machine leaves its share to others.
constexpr int kPartsPerThread = 4;
// A part gives up (and one decoder reads the log) once its rows wider than the width laid
// out hold more than this share of its own rows' values, and more than the allowance.
constexpr std::size_t kWideShare = 8;
constexpr std::size_t kWideAllowance = 1 << 16;
// Scans at the start of a log whose longest gives the width the rows are laid out in.
constexpr int kFirstScans = 16;

// Rows of `from` values made rows of `to` values, in place in a block of rows * to: the
// values stay at the front of each row, the rest is 0.
void widenRows(long* values, std::size_t rows, std::size_t from, std::size_t to) {
  // From the last row on, so that no row is overwritten before it has moved.
  for (std::size_t row = rows; row-- > 0;) {
    std::copy_backward(values + row * from, values + (row + 1) * from, values + row * to + from);
    std::fill(values + row * to + from, values + (row + 1) * to, 0L);
  }
}

// read_log's columns, as numpy takes them over.
struct LogColumns {
  LogColumns() = default;
  ~LogColumns() { std::free(distances); }
  LogColumns(const LogColumns&) = delete;
  LogColumns& operator=(const LogColumns&) = delete;

  std::vector<long> index, line, timestamp, lengths, parameter_index;
  std::vector<std::uint8_t> damaged;
  long* distances = nullptr;  // rows of `width`, from malloc
  std::size_t width = 0;
  std::vector<lumo::SensorParameter> parameters;
  std::vector<Damage> damage;
  int decoders = 1;  // that read the log: its parts, or one
};

// The whole log on one decoder. The rows grow in one block by realloc, which moves the pages
// of a large block instead of copying them (a vector's growth copied and touched fresh pages,
// and twice the rows' memory was held while it did). A longer scan widens every row before
// it, in place.
class OneDecoder {
 public:
  explicit OneDecoder(LogColumns& columns) : columns_(columns) {}

  void read(const std::string& path) {
    LogScans scans(path);
    std::vector<long> data;
    long timestamp = -1;
    while (scans.next(data, timestamp)) {
      add(scans.scan(), data, timestamp, !scans.damage().takeScanDamage().empty());
    }
    columns_.damage = scans.damage().all();
    // Only what is used stays: shrinking a large block returns its pages.
    if (size_ > 0) {
      if (void* fitted = std::realloc(columns_.distances, size_ * sizeof(long)))
        columns_.distances = static_cast<long*>(fitted);
    }
  }

 private:
  void add(const LogFeeder::Scan& scan, const std::vector<long>& data, long time, bool damaged) {
    LogColumns& c = columns_;
    c.index.push_back(scan.index);
    c.line.push_back(scan.line);
    c.timestamp.push_back(time);
    c.lengths.push_back(static_cast<long>(data.size()));
    if (c.parameters.empty() || c.parameters.back() != scan.parameter) {
      c.parameters.push_back(scan.parameter);
    }
    c.parameter_index.push_back(static_cast<long>(c.parameters.size()) - 1);
    c.damaged.push_back(damaged);
    if (data.size() > c.width) widen(data.size());
    reserve(size_ + c.width);
    long* row = c.distances + size_;
    std::copy(data.begin(), data.end(), row);
    std::fill(row + data.size(), row + c.width, 0L);
    size_ += c.width;
    ++rows_;
  }

  void reserve(std::size_t size) {
    if (size <= capacity_) return;
    const std::size_t capacity = std::max({size, 2 * capacity_, std::size_t{4096}});
    void* grown = std::realloc(columns_.distances, capacity * sizeof(long));
    if (grown == nullptr) throw std::bad_alloc();
    columns_.distances = static_cast<long*>(grown);
    capacity_ = capacity;
  }

  void widen(std::size_t width) {
    reserve(rows_ * width);
    widenRows(columns_.distances, rows_, columns_.width, width);
    size_ = rows_ * width;
    columns_.width = width;
  }

  LogColumns& columns_;
  std::size_t capacity_ = 0;  // longs
  std::size_t size_ = 0;      // longs in the rows
  std::size_t rows_ = 0;
};

// What a part's decoder knew at a scan where two parts meet: the scan where it took over
// from the part before, or the one it handed over at.
struct Handover {
  bool seen = false;
  long line = 0;
  lumo::SensorParameter parameter;
  bool acknowledged = false;

  bool operator==(const Handover& other) const {
    return seen == other.seen && line == other.line && parameter == other.parameter &&
           acknowledged == other.acknowledged;
  }
};

struct PartResult {
  bool complete = false;  // it gave the rows the layout counted
  Handover taken_over, handed_over;
  std::vector<lumo::SensorParameter> parameters;  // of its scans, listed as the log's are
  std::vector<Damage> damage;
  std::vector<std::pair<std::size_t, std::vector<long>>> wide_rows;  // beyond the width
  std::size_t wide_values = 0;
  std::size_t width = 0;  // of its longest scan
};

// Faults the pages of rows in at once, ahead of the copies into them, which would otherwise
// take a fault a page.
void populate(long* begin, long* end) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(begin) / page * page;
  const auto last = reinterpret_cast<std::uintptr_t>(end);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)end;
#endif
}

// Decodes one part into its rows of the columns.
void decodePart(const std::string& path, const LogPart& part, LogColumns& columns,
                PartResult& result) {
  auto row = static_cast<std::size_t>(part.first_row);
  const std::size_t end = row + static_cast<std::size_t>(part.rows);
  const std::size_t width = columns.width;
  populate(columns.distances + row * width, columns.distances + end * width);
  try {
    LogScans scans(path, part.pieces);
    std::vector<long> data;
    long timestamp = -1;
    bool warming = part.warm_up;
    std::size_t damage_from = 0;
    while (scans.next(data, timestamp)) {
      const LogFeeder::Scan& scan = scans.scan();
      const bool damaged = !scans.damage().takeScanDamage().empty();
      const Handover here{true, scan.line, scan.parameter, scans.damage().acknowledged()};
      const bool last = part.end_line > 0 && scan.line >= part.end_line;
      if (warming) {
        warming = false;
        result.taken_over = here;
        damage_from = scans.damage().all().size();
        if (last) break;
        continue;
      }
      if (row == end) return;  // more scans than the layout counted
      columns.index[row] = static_cast<long>(row);
      columns.line[row] = scan.line;
      columns.timestamp[row] = timestamp;
      columns.lengths[row] = static_cast<long>(data.size());
      columns.damaged[row] = damaged;
      std::vector<lumo::SensorParameter>& parameters = result.parameters;
      if (parameters.empty() || parameters.back() != scan.parameter) {
        parameters.push_back(scan.parameter);
      }
      columns.parameter_index[row] = static_cast<long>(parameters.size()) - 1;
      long* out = columns.distances + row * width;
      const std::size_t kept = std::min(data.size(), width);
      std::copy(data.begin(), data.begin() + static_cast<long>(kept), out);
      std::fill(out + kept, out + width, 0L);
      result.width = std::max(result.width, data.size());
      if (data.size() > width) {
        result.wide_values += data.size();
        const std::size_t share = static_cast<std::size_t>(part.rows) * width / kWideShare;
        if (result.wide_values > std::max(share, kWideAllowance)) return;
        result.wide_rows.emplace_back(row, data);
      }
      ++row;
      if (last) {
        result.handed_over = here;
        break;
      }
    }
    const std::vector<Damage>& all = scans.damage().all();
    result.damage.assign(all.begin() + static_cast<long>(damage_from), all.end());
    result.complete = row == end;
  } catch (const LogFailure&) {
    // A read that failed: one decoder reads the log again and tells where.
  } catch (const InputFailure&) {
    // The file went meanwhile: so too.
  }
}

// The parts decoded one after another into whole columns; false when they disagree.
bool joinParts(const LogLayout& layout, std::vector<PartResult>& results, LogColumns& columns) {
  const PartResult* before = nullptr;
  std::size_t width = 0;
  int decoders = 0;
  for (std::size_t k = 0; k < results.size(); ++k) {
    if (layout.parts[k].rows == 0) continue;
    const PartResult& part = results[k];
    if (!part.complete) return false;
    if (before != nullptr && !(before->handed_over.seen && before->handed_over == part.taken_over))
      return false;
    // A part gives its rows' parameters as the log lists them: each set as it comes, one
    // entry for a run of scans under the same.
    const bool same = !columns.parameters.empty() && !part.parameters.empty() &&
                      columns.parameters.back() == part.parameters.front();
    const long base = static_cast<long>(columns.parameters.size()) - (same ? 1 : 0);
    columns.parameters.insert(columns.parameters.end(), part.parameters.begin() + (same ? 1 : 0),
                              part.parameters.end());
    const auto first = static_cast<std::size_t>(layout.parts[k].first_row);
    for (std::size_t row = first; row < first + static_cast<std::size_t>(layout.parts[k].rows);
         ++row) {
      columns.parameter_index[row] += base;
    }
    columns.damage.insert(columns.damage.end(), part.damage.begin(), part.damage.end());
    width = std::max(width, part.width);
    before = &part;
    ++decoders;
  }
  // The last part reads to the end of the log.
  if (before == nullptr || before->handed_over.seen) return false;
  const std::size_t rows = columns.index.size();
  if (width > columns.width) {
    void* grown = std::realloc(columns.distances, rows * width * sizeof(long));
    if (grown == nullptr) throw std::bad_alloc();
    columns.distances = static_cast<long*>(grown);
    widenRows(columns.distances, rows, columns.width, width);
    for (const PartResult& part : results) {
      for (const auto& [row, data] : part.wide_rows) {
        std::copy(data.begin(), data.end(), columns.distances + row * width);
      }
    }
  }
  columns.width = width;
  columns.decoders = decoders;
  return true;
}

// The width to lay the rows out in before any part is decoded: the longest of the log's
// first scans (a damaged one may be short). A longer scan later is kept aside, and every row
// widened once the parts are done.
std::size_t firstWidth(const std::string& path) {
  LogScans scans(path);
  std::vector<long> data;
  long timestamp = -1;
  std::size_t width = 0;
  for (int scan = 0; scan < kFirstScans && scans.next(data, timestamp); ++scan) {
    width = std::max(width, data.size());
  }
  return width;
}

// The log decoded in parts at the same time; false when it is not to be read so, or the
// parts did not agree (columns are then as they were).
bool readInParts(const std::string& path, int threads, int parts, LogColumns& columns) {
  LogLayout layout;
  if (!layOut(path, parts, threads, layout) || layout.scans == 0) return false;
  const std::size_t width = firstWidth(path);
  const auto rows = static_cast<std::size_t>(layout.scans);
  if (width == 0) return false;
  LogColumns read;
  read.distances = static_cast<long*>(std::malloc(rows * width * sizeof(long)));
  if (read.distances == nullptr) throw std::bad_alloc();
  read.width = width;
  for (std::vector<long>* column :
       {&read.index, &read.line, &read.timestamp, &read.lengths, &read.parameter_index}) {
    column->resize(rows);
  }
  read.damaged.resize(rows);
  std::vector<PartResult> results(layout.parts.size());
  runTasks(layout.parts.size(), threads, [&](std::size_t k) {
    if (layout.parts[k].rows > 0) decodePart(path, layout.parts[k], read, results[k]);
  });
  if (!joinParts(layout, results, read)) return false;
  std::swap(columns.index, read.index);
  std::swap(columns.line, read.line);
  std::swap(columns.timestamp, read.timestamp);
  std::swap(columns.lengths, read.lengths);
  std::swap(columns.parameter_index, read.parameter_index);
  std::swap(columns.damaged, read.damaged);
  std::swap(columns.distances, read.distances);
  std::swap(columns.width, read.width);
  std::swap(columns.parameters, read.parameters);
  std::swap(columns.damage, read.damage);
  columns.decoders = read.decoders;
  return true;
}

std::uint64_t fileBytes(const std::string& path) {
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(bytes);
}

// The parts for a log of `bytes` on `threads` threads: none (one decoder) for a small log.
int partsFor(std::uint64_t bytes, int threads) {
  if (threads < 2) return 1;
  const std::uint64_t by_size = bytes / kPartBytes;
  return static_cast<int>(
      std::min<std::uint64_t>(by_size, std::uint64_t{1} * threads * kPartsPerThread));
}

py::array_t<std::int64_t> distancesOf(LogColumns& columns) {
  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(columns.index.size()),
                                       static_cast<py::ssize_t>(columns.width)};
  if (columns.index.empty() || columns.width == 0) return py::array_t<std::int64_t>(shape);
  long* values = columns.distances;
  py::capsule owner(values, [](void* pointer) { std::free(pointer); });
  columns.distances = nullptr;
  return py::array_t<std::int64_t>(shape, values, owner);
}

}  // namespace

py::dict readLog(const std::string& path, int threads, int parts) {
  LogColumns columns;
  {
    py::gil_scoped_release release;
    requireReadable(path);
    const int workers = threads > 0 ? threads : lumo::availableProcessors();
    if (parts <= 0) parts = partsFor(fileBytes(path), workers);
    if (!readInParts(path, workers, parts, columns)) OneDecoder(columns).read(path);
  }
  py::dict result;
  result["path"] = path;
  result["distances"] = distancesOf(columns);
  result["index"] = adopt(std::move(columns.index));
  result["line"] = adopt(std::move(columns.line));
  result["timestamp"] = adopt(std::move(columns.timestamp));
  result["lengths"] = adopt(std::move(columns.lengths));
  result["parameters"] = columns.parameters;
  result["parameter_index"] = adopt(std::move(columns.parameter_index));
  result["damaged"] = adopt(std::move(columns.damaged)).attr("astype")("bool");
  result["damage"] = columns.damage;
  result["decoders"] = columns.decoders;
  return result;
}

}  // namespace lumo_python
