#include "export_writers.h"

#include <charconv>
#include <vector>

#include "tool/output_file.h"

namespace rimo_log {

namespace {

// Digits of a cloud's point count when the header is written before the count is known: it
// is filled in at the end, zero-padded to this width, which holds any count a log can give.
constexpr int kCountWidth = 15;

void append(std::string& text, long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

// The shortest text that reads back as the same double.
void append(std::string& text, double value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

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
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return clean;
}

class CsvWriter : public ScanWriter {
 public:
  CsvWriter(bool cartesian, tool::OutputFile& out) : cartesian_(cartesian), out_(out) {}

  bool begin(long) override {
    return out_.write(cartesian_ ? "scan,timestamp_ms,step,angle_rad,distance_mm,x_mm,y_mm\n"
                                 : "scan,timestamp_ms,step,angle_rad,distance_mm\n");
  }

  bool scan(const DecodedScan& scan) override {
    keptReadings(scan, cartesian_, readings_);
    text_.clear();
    for (const Reading& reading : readings_) {
      append(text_, scan.index);
      text_ += ',';
      append(text_, scan.timestamp);
      text_ += ',';
      append(text_, static_cast<long>(reading.step));
      text_ += ',';
      append(text_, reading.angle);
      text_ += ',';
      append(text_, reading.distance);
      if (cartesian_) {
        text_ += ',';
        append(text_, static_cast<long>(reading.point.x));
        text_ += ',';
        append(text_, static_cast<long>(reading.point.y));
      }
      text_ += '\n';
    }
    return out_.write(text_);
  }

  bool end() override { return true; }

 private:
  bool cartesian_;
  tool::OutputFile& out_;
  std::vector<Reading> readings_;
  std::string text_;
};

class NdjsonWriter : public ScanWriter {
 public:
  NdjsonWriter(bool cartesian, tool::OutputFile& out) : cartesian_(cartesian), out_(out) {}

  bool begin(long) override { return true; }

  bool scan(const DecodedScan& scan) override {
    keptReadings(scan, cartesian_, readings_);
    text_ = "{\"scan\":";
    append(text_, scan.index);
    text_ += ",\"line\":";
    append(text_, scan.line);
    text_ += ",\"timestamp_ms\":";
    append(text_, scan.timestamp);
    array("step", [](std::string& t, const Reading& r) { append(t, static_cast<long>(r.step)); });
    array("angle_rad", [](std::string& t, const Reading& r) { append(t, r.angle); });
    array("distance_mm", [](std::string& t, const Reading& r) { append(t, r.distance); });
    if (cartesian_) {
      array("x_mm",
            [](std::string& t, const Reading& r) { append(t, static_cast<long>(r.point.x)); });
      array("y_mm",
            [](std::string& t, const Reading& r) { append(t, static_cast<long>(r.point.y)); });
    }
    text_ += "}\n";
    return out_.write(text_);
  }

  bool end() override { return true; }

 private:
  template <typename Field>
  void array(const char* name, Field field) {
    text_ += ",\"";
    text_ += name;
    text_ += "\":[";
    for (std::size_t i = 0; i < readings_.size(); ++i) {
      if (i > 0) text_ += ',';
      field(text_, readings_[i]);
    }
    text_ += ']';
  }

  bool cartesian_;
  tool::OutputFile& out_;
  std::vector<Reading> readings_;
  std::string text_;
};

// The clouds: one vertex per kept reading, x y z with z = 0 and the scan's index.
class CloudWriter : public ScanWriter {
 public:
  CloudWriter(Format format, const std::string& source, tool::OutputFile& out)
      : format_(format), source_(printable(source)), out_(out) {}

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
      header += count + "\nDATA ascii\n";
    } else {
      header = "ply\nformat ascii 1.0\ncomment " + comment() + "\nelement vertex ";
      count_fields_.push_back(header.size());
      header += count +
                "\nproperty float x\nproperty float y\nproperty float z\nproperty uint scan\n"
                "end_header\n";
    }
    return out_.write(header);
  }

  bool scan(const DecodedScan& scan) override {
    keptReadings(scan, true, readings_);
    text_.clear();
    for (const Reading& reading : readings_) {
      append(text_, static_cast<long>(reading.point.x));
      text_ += ' ';
      append(text_, static_cast<long>(reading.point.y));
      text_ += " 0 ";
      append(text_, scan.index);
      text_ += '\n';
    }
    written_ += static_cast<long>(readings_.size());
    return out_.write(text_);
  }

  bool end() override {
    if (expected_ >= 0) return written_ == expected_;
    const std::string count = paddedCount(written_);
    if (count.size() != static_cast<std::size_t>(kCountWidth)) return false;
    for (std::size_t offset : count_fields_) {
      if (!out_.rewrite(offset, count)) return false;
    }
    return true;
  }

 private:
  std::string comment() const {
    return "rimo-log export of " + source_ +
           ": x and y in millimetres in the scan view's frame (sensor at the origin, front "
           "toward +y), z = 0, scan = the scan's index";
  }

  Format format_;
  std::string source_;
  tool::OutputFile& out_;
  std::vector<std::size_t> count_fields_;
  long expected_ = -1;
  long written_ = 0;
  std::vector<Reading> readings_;
  std::string text_;
};

}  // namespace

std::unique_ptr<ScanWriter> makeScanWriter(Format format, bool cartesian, const std::string& source,
                                           tool::OutputFile& out) {
  switch (format) {
    case Format::kCsv:
      return std::make_unique<CsvWriter>(cartesian, out);
    case Format::kNdjson:
      return std::make_unique<NdjsonWriter>(cartesian, out);
    case Format::kPcd:
    case Format::kPly:
      return std::make_unique<CloudWriter>(format, source, out);
  }
  return nullptr;
}

}  // namespace rimo_log
