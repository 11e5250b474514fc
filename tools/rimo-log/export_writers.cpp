#include "export_writers.h"

#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include <lumo/sensor/scan_geometry.h>
#include "files/output_file.h"

namespace rimo_log {

namespace {

// Digits of a cloud's point count when the header is written before the count is known: it
// is filled in at the end, zero-padded to this width, which holds any count a log can give.
constexpr int kCountWidth = 15;
// The text of each step and its direction, made once for the parameters in force: every
// scan of a log has the same directions, and a double's text costs more than all the rest
// of a row.
class StepTexts {
 public:
  // Before the scan's steps: its parameters, and the texts of all its steps made, so that
  // a row takes its step's text without a check.
  void use(const DecodedScan& scan) {
    if (*scan.parameter != parameter_) {
      parameter_ = *scan.parameter;
      geometry_ = lumo::ScanGeometry(parameter_);
      angles_.clear();
      steps_and_angles_.clear();
    }
    fill(static_cast<int>(scan.data->size()) - 1);
  }

  // "-2.0862138715244723", of a step of the scan last used
  const Slot& angle(int step) const {
    assert(static_cast<std::size_t>(step) < angles_.size());
    return angles_[static_cast<std::size_t>(step)];
  }
  // "44,-2.0862138715244723,"
  const Slot& stepAndAngle(int step) const {
    assert(static_cast<std::size_t>(step) < steps_and_angles_.size());
    return steps_and_angles_[static_cast<std::size_t>(step)];
  }

 private:
  void fill(int step) {
    while (static_cast<int>(angles_.size()) <= step) {
      const int next = static_cast<int>(angles_.size());
      Slot angle;
      const double radians = geometry_.angleOf(next);
      angle.length = static_cast<std::size_t>(
          std::to_chars(angle.text, angle.text + Slot::kRoom, radians).ptr - angle.text);
      Slot both;
      char* at = std::to_chars(both.text, both.text + Slot::kRoom, next).ptr;
      *at++ = ',';
      std::memcpy(at, angle.text, angle.length);
      at += angle.length;
      *at++ = ',';
      both.length = static_cast<std::size_t>(at - both.text);
      angles_.push_back(angle);
      steps_and_angles_.push_back(both);
    }
  }

  lumo::SensorParameter parameter_;
  lumo::ScanGeometry geometry_{parameter_};
  std::vector<Slot> angles_;
  std::vector<Slot> steps_and_angles_;
};

// 12345 becomes "000000000012345". A count of more than 15 digits is not cut but comes out wider,
// which end() tests for.
std::string paddedCount(long count) {
  std::string digits = std::to_string(count);
  if (digits.size() < static_cast<std::size_t>(kCountWidth)) {
    digits.insert(0, static_cast<std::size_t>(kCountWidth) - digits.size(), '0');
  }
  return digits;
}

// A file name fit for a header comment: one line, printable.
std::string printable(const std::string& text) {
  std::string clean = text;
  for (char& c : clean) {
    // The cast matters where char is signed: the bytes of a UTF-8 name would be negative, so below
    // 0x20, and turn into question marks. A line break left in the name would end the comment
    // early and spill the rest into the header.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return clean;
}

// CSV: one row per reading, "scan,timestamp,step,angle,distance[,x,y]".
class CsvFormatter : public ScanFormatter {
 public:
  explicit CsvFormatter(bool cartesian) : cartesian_(cartesian) {}

  long format(const DecodedScan& scan, Text& text) override {
    steps_.use(scan);
    // "scan,timestamp," is the same on every row of the scan.
    Slot prefix;
    char* at = std::to_chars(prefix.text, prefix.text + Slot::kRoom, scan.index).ptr;
    *at++ = ',';
    at = std::to_chars(at, prefix.text + Slot::kRoom, scan.timestamp).ptr;
    *at++ = ',';
    prefix.length = static_cast<std::size_t>(at - prefix.text);
    if (!cartesian_) return plainRows(scan, prefix, text);
    keptPoints(scan, kept_points_);
    const std::vector<long>& data = *scan.data;
    const std::size_t count = kept_points_.points.size();
    // ",time\n" too: empty for a scan without a time stamp.
    Slot suffix;
    at = suffix.text;
    *at++ = ',';
    if (scan.time_ms >= 0) at = std::to_chars(at, suffix.text + Slot::kRoom, scan.time_ms).ptr;
    *at++ = '\n';
    suffix.length = static_cast<std::size_t>(at - suffix.text);
    // Every row stored straight into the text through a pointer of this function's: its
    // pieces copied whole (the slots' fixed size, which the compiler inlines), so that no
    // row takes a call of a copy of its length.
    char* out = text.room(count * kRowRoom);
    for (std::size_t i = 0; i < count; ++i) {
      const int kept = kept_points_.steps[i];
      const lumo::Point& point = kept_points_.points[i];
      std::memcpy(out, prefix.text, Slot::kRoom);
      out += prefix.length;
      const Slot& step = steps_.stepAndAngle(kept);
      std::memcpy(out, step.text, Slot::kRoom);
      out = Text::writeNumber(out + step.length, data[static_cast<std::size_t>(kept)]);
      *out++ = ',';
      out = Text::writeNumber(out, static_cast<long>(point.x));
      *out++ = ',';
      out = Text::writeNumber(out, static_cast<long>(point.y));
      std::memcpy(out, suffix.text, Slot::kRoom);
      out += suffix.length;
    }
    text.commit(out);
    return static_cast<long>(count);
  }

 private:
  static constexpr std::size_t kRowRoom = 3 * Slot::kRoom + 3 * kNumberWidth + 2;

  // The rows without points: from the kept steps and the scan's distances, with no Reading
  // made of each.
  long plainRows(const DecodedScan& scan, const Slot& prefix, Text& text) {
    keptSteps(scan, kept_);
    const std::vector<long>& data = *scan.data;
    char* out = text.room(kept_.size() * kRowRoom);
    for (const int kept : kept_) {
      std::memcpy(out, prefix.text, Slot::kRoom);
      out += prefix.length;
      const Slot& step = steps_.stepAndAngle(kept);
      std::memcpy(out, step.text, Slot::kRoom);
      out = Text::writeNumber(out + step.length, data[static_cast<std::size_t>(kept)]);
      *out++ = '\n';
    }
    text.commit(out);
    return static_cast<long>(kept_.size());
  }

  bool cartesian_;
  KeptPoints kept_points_;  // with points
  std::vector<int> kept_;   // without
  StepTexts steps_;
};

// Newline-delimited JSON: one object per scan, its readings in arrays of one order.
class NdjsonFormatter : public ScanFormatter {
 public:
  explicit NdjsonFormatter(bool cartesian) : cartesian_(cartesian) {}

  long format(const DecodedScan& scan, Text& text) override {
    steps_.use(scan);
    std::size_t count = 0;
    if (cartesian_) {
      keptPoints(scan, kept_points_);
      count = kept_points_.points.size();
    } else {
      keptSteps(scan, kept_);
      count = kept_.size();
    }
    // Stored straight into the text through a pointer of this function's, as CSV's rows.
    char* out = text.room(kHeadRoom + count * (5 * (kNumberWidth + 1) + Slot::kRoom));
    out = put(out, "{\"scan\":");
    out = Text::writeNumber(out, scan.index);
    out = put(out, ",\"line\":");
    out = Text::writeNumber(out, scan.line);
    out = put(out, ",\"timestamp_ms\":");
    out = Text::writeNumber(out, scan.timestamp);
    if (cartesian_) {
      out = readingArrays(out, scan, [this](std::size_t i) { return kept_points_.steps[i]; });
      out = array(out, ",\"x_mm\":[", [this](char* at, std::size_t i) {
        return Text::writeNumber(at, static_cast<long>(kept_points_.points[i].x));
      });
      out = array(out, ",\"y_mm\":[", [this](char* at, std::size_t i) {
        return Text::writeNumber(at, static_cast<long>(kept_points_.points[i].y));
      });
    } else {
      out = readingArrays(out, scan, [this](std::size_t i) { return kept_[i]; });
    }
    out = put(out, "}\n");
    text.commit(out);
    return static_cast<long>(count);
  }

 private:
  // The object's own text beside its readings': its names and three numbers.
  static constexpr std::size_t kHeadRoom = 256 + 3 * kNumberWidth;

  template <std::size_t N>
  static char* put(char* at, const char (&literal)[N]) {
    std::memcpy(at, literal, N - 1);
    return at + N - 1;
  }

  // The arrays of steps, angles and distances of the readings, the step of each given by
  // stepOf(i).
  template <typename StepOf>
  char* readingArrays(char* out, const DecodedScan& scan, StepOf stepOf) {
    out = array(out, ",\"step\":[", [&stepOf](char* at, std::size_t i) {
      return Text::writeNumber(at, static_cast<long>(stepOf(i)));
    });
    out = array(out, ",\"angle_rad\":[", [this, &stepOf](char* at, std::size_t i) {
      const Slot& angle = steps_.angle(stepOf(i));
      std::memcpy(at, angle.text, Slot::kRoom);
      return at + angle.length;
    });
    const std::vector<long>& data = *scan.data;
    return array(out, ",\"distance_mm\":[", [&data, &stepOf](char* at, std::size_t i) {
      return Text::writeNumber(at, data[static_cast<std::size_t>(stepOf(i))]);
    });
  }

  // name, then each reading's value by write(at, i) and a comma, the last comma the end.
  template <std::size_t N, typename Write>
  char* array(char* out, const char (&name)[N], Write write) {
    out = put(out, name);
    const std::size_t count = cartesian_ ? kept_points_.points.size() : kept_.size();
    for (std::size_t i = 0; i < count; ++i) {
      out = write(out, i);
      *out++ = ',';
    }
    if (count > 0) --out;
    *out++ = ']';
    return out;
  }

  bool cartesian_;
  KeptPoints kept_points_;  // with points
  std::vector<int> kept_;   // without
  StepTexts steps_;
};

// A binary cloud: one record per kept reading, x, y and z as little-endian floats and the
// scan's index as a little-endian unsigned 32-bit integer, as the header says.
class BinaryCloudFormatter : public ScanFormatter {
 public:
  explicit BinaryCloudFormatter(double scale) : scale_(scale) {}

  long format(const DecodedScan& scan, Text& text) override {
    keptReadings(scan, kPoints | kExact, readings_);
    const auto index = static_cast<std::uint32_t>(scan.index);
    // Each record made in a local first and copied whole into the text (a copy of fixed
    // size, inlined): stored a byte at a time into the text, every byte would read the
    // readings again (a char may alias them).
    char* out = text.room(readings_.size() * kRecordBytes);
    char record[kRecordBytes];
    storeWord(record + 8, bitsOf(0.0f));
    storeWord(record + 12, index);
    for (const Reading& reading : readings_) {
      storeWord(record, bitsOf(static_cast<float>(reading.x * scale_)));
      storeWord(record + 4, bitsOf(static_cast<float>(reading.y * scale_)));
      std::memcpy(out, record, kRecordBytes);
      out += kRecordBytes;
    }
    text.commit(out);
    return static_cast<long>(readings_.size());
  }

 private:
  static constexpr std::size_t kRecordBytes = 16;

  static std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
  // Little-endian whatever the processor's order.
  static void storeWord(char* at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((word >> (8 * i)) & 0xff);
  }

  double scale_;
  std::vector<Reading> readings_;
};

// An ASCII cloud in metres: "x y 0 scan", x and y the shortest text of their float.
class MetreCloudFormatter : public ScanFormatter {
 public:
  long format(const DecodedScan& scan, Text& text) override {
    keptReadings(scan, kPoints | kExact, readings_);
    constexpr std::size_t kLine = 3 * kNumberWidth + 8;
    char* out = text.room(readings_.size() * kLine);
    for (const Reading& reading : readings_) {
      char* const end = out + kLine;
      out = std::to_chars(out, end, static_cast<float>(reading.x / 1000)).ptr;
      *out++ = ' ';
      out = std::to_chars(out, end, static_cast<float>(reading.y / 1000)).ptr;
      std::memcpy(out, " 0 ", 3);
      out = std::to_chars(out + 3, end, scan.index).ptr;
      *out++ = '\n';
    }
    text.commit(out);
    return static_cast<long>(readings_.size());
  }

 private:
  std::vector<Reading> readings_;
};

// The clouds: one vertex per kept reading, "x y 0 scan".
class CloudFormatter : public ScanFormatter {
 public:
  long format(const DecodedScan& scan, Text& text) override {
    keptPoints(scan, kept_);
    // " 0 scan\n" is the same on every row of the scan.
    Slot suffix;
    std::memcpy(suffix.text, " 0 ", 3);
    char* at = std::to_chars(suffix.text + 3, suffix.text + Slot::kRoom, scan.index).ptr;
    *at++ = '\n';
    suffix.length = static_cast<std::size_t>(at - suffix.text);
    // Every line stored straight into the text through a pointer of this function's, as
    // CSV's rows are.
    char* out = text.room(kept_.points.size() * (Slot::kRoom + 2 * kNumberWidth + 1));
    for (const lumo::Point& point : kept_.points) {
      out = Text::writeNumber(out, static_cast<long>(point.x));
      *out++ = ' ';
      out = Text::writeNumber(out, static_cast<long>(point.y));
      std::memcpy(out, suffix.text, Slot::kRoom);
      out += suffix.length;
    }
    text.commit(out);
    return static_cast<long>(kept_.points.size());
  }

 private:
  KeptPoints kept_;
};

class CsvWriter : public ScanWriter {
 public:
  CsvWriter(bool cartesian, rimo_files::OutputFile& out) : cartesian_(cartesian), out_(out) {}

  bool begin(long) override {
    return out_.write(cartesian_
                          ? "scan,timestamp_ms,step,angle_rad,distance_mm,x_mm,y_mm,unwrapped_ms\n"
                          : "scan,timestamp_ms,step,angle_rad,distance_mm\n");
  }
  std::unique_ptr<ScanFormatter> formatter() const override {
    return std::make_unique<CsvFormatter>(cartesian_);
  }
  bool end(long) override { return true; }

 private:
  bool cartesian_;
  rimo_files::OutputFile& out_;
};

// Needs no output file: there is no header or footer, and the scans' text reaches the file through
// the pipeline.
class NdjsonWriter : public ScanWriter {
 public:
  explicit NdjsonWriter(bool cartesian) : cartesian_(cartesian) {}

  bool begin(long) override { return true; }
  std::unique_ptr<ScanFormatter> formatter() const override {
    return std::make_unique<NdjsonFormatter>(cartesian_);
  }
  bool end(long) override { return true; }

 private:
  bool cartesian_;
};

class CloudWriter : public ScanWriter {
 public:
  CloudWriter(Format format, const CloudOptions& options, const std::string& source,
              rimo_files::OutputFile& out)
      : format_(format), options_(options), source_(printable(source)), out_(out) {}

  bool needsPointCount() const override { return true; }

  bool begin(long points) override {
    expected_ = points;
    const std::string count = paddedCount(points < 0 ? 0 : points);
    std::string header;
    if (format_ == Format::kPcd) {
      header = "# .PCD v0.7 - Point Cloud Data file format\n# " + comment() +
               "\nVERSION 0.7\nFIELDS x y z scan\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n"
               "WIDTH ";
      count_fields_.push_back(header.size());
      header += count + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS ";
      count_fields_.push_back(header.size());
      header += count + (options_.binary ? "\nDATA binary\n" : "\nDATA ascii\n");
    } else {
      header = std::string("ply\nformat ") + (options_.binary ? "binary_little_endian" : "ascii") +
               " 1.0\ncomment " + comment() + "\nelement vertex ";
      count_fields_.push_back(header.size());
      header += count +
                "\nproperty float x\nproperty float y\nproperty float z\nproperty uint scan\n"
                "end_header\n";
    }
    return out_.write(header);
  }

  std::unique_ptr<ScanFormatter> formatter() const override {
    if (options_.binary) return std::make_unique<BinaryCloudFormatter>(options_.metres ? 1e-3 : 1);
    if (options_.metres) return std::make_unique<MetreCloudFormatter>();
    return std::make_unique<CloudFormatter>();
  }

  bool end(long points) override {
    // A header with a known count is not corrected: a different number of written points fails the
    // export.
    if (expected_ >= 0) return points == expected_;
    const std::string count = paddedCount(points);
    // From 1000000000000000 on, a count has 16 digits and would overwrite the line break after its
    // field.
    if (count.size() != static_cast<std::size_t>(kCountWidth)) return false;
    for (std::size_t offset : count_fields_) {
      if (!out_.rewrite(offset, count)) return false;
    }
    return true;
  }

 private:
  std::string comment() const {
    return "rimo-log export of " + source_ + ": x and y in " +
           (options_.metres ? "metres" : "millimetres") +
           " in the scan view's frame (sensor at the origin, front toward +y), z = 0, scan = "
           "the scan's index";
  }

  Format format_;
  CloudOptions options_;
  std::string source_;
  rimo_files::OutputFile& out_;
  std::vector<std::size_t> count_fields_;
  long expected_ = -1;
};

}  // namespace

std::unique_ptr<ScanWriter> makeScanWriter(Format format, bool cartesian, const std::string& source,
                                           rimo_files::OutputFile& out, const CloudOptions& cloud) {
  switch (format) {
    case Format::kCsv:
      return std::make_unique<CsvWriter>(cartesian, out);
    case Format::kNdjson:
      return std::make_unique<NdjsonWriter>(cartesian);
    case Format::kPcd:
    case Format::kPly:
      return std::make_unique<CloudWriter>(format, cloud, source, out);
    case Format::kBag:  // a writer of its own: bag_export.cpp
      break;
  }
  return nullptr;
}

}  // namespace rimo_log
