#pragma once

// The export formats: CSV with a header row, newline-delimited JSON with one object per
// scan, and point clouds for point-cloud programs (PCD v0.7 and PLY, ASCII or binary), one
// cloud per export. A format is a header and footer (ScanWriter) and the text of each scan
// (ScanFormatter), which several threads may make at once, each with a formatter of its own.

#include <memory>
#include <string>

#include "export_formats.h"
#include "export_text.h"
#include "scan_readings.h"

namespace rimo_files {
class OutputFile;
}

namespace rimo_log {

// How a cloud is written. ASCII in millimetres holds the view's own points (whole
// millimetres); binary and metres hold x and y as floats of the directions' products, not
// truncated.
struct CloudOptions {
  bool binary = false;  // PCD "binary", PLY "binary_little_endian"
  bool metres = false;  // x and y in metres
};

class ScanFormatter {
 public:
  virtual ~ScanFormatter() = default;
  // Appends the scan's text to text; the number of readings it holds.
  virtual long format(const DecodedScan& scan, Text& text) = 0;
};

class ScanWriter {
 public:
  virtual ~ScanWriter() = default;
  // True for the clouds, whose header holds the number of points.
  virtual bool needsPointCount() const { return false; }
  // The header. points is the export's number of kept readings, or -1 when it is not known
  // yet: the header then gets a field of fixed width that end() fills in.
  virtual bool begin(long points) = 0;
  // A formatter for one thread.
  virtual std::unique_ptr<ScanFormatter> formatter() const = 0;
  // After the last scan, with the number of readings written: fills in what the header left
  // open; false when that cannot be done.
  virtual bool end(long points) = 0;
};

// A writer of format into out. cartesian adds x and y to CSV and JSON (the clouds always
// have them), and to CSV the time on the log's time line; source names the log in the
// clouds' comments.
std::unique_ptr<ScanWriter> makeScanWriter(Format format, bool cartesian, const std::string& source,
                                           rimo_files::OutputFile& out,
                                           const CloudOptions& cloud = {});

}  // namespace rimo_log
