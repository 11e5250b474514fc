#pragma once

// The threads of an export: while the feeder decodes on the caller's thread, formatter
// threads make the text of the scans before (each with a controller and a formatter of its
// own), and one writer thread writes the texts out in the order of the scans. Scans wait in
// a bounded set of reused buffers: memory stays flat, and the feeder waits when the
// formatters fall behind.

#include <memory>

#include "scan_readings.h"

namespace rimo_files {
class OutputFile;
}

namespace rimo_log {

class ScanWriter;

class ExportPipeline {
 public:
  // formatters: how many threads make text; 0 picks by the processors there are.
  ExportPipeline(ScanWriter& writer, rimo_files::OutputFile& out, int formatters = 0);
  // Finishes first.
  ~ExportPipeline();
  ExportPipeline(const ExportPipeline&) = delete;
  ExportPipeline& operator=(const ExportPipeline&) = delete;

  // Copies the scan, its readings and its parameters (once for the scans they are in force
  // for); waits while every buffer is taken.
  // False once a write has failed: the export can stop.
  bool push(const DecodedScan& scan);
  // Waits until every scan pushed is written and ends the threads; false when a write
  // failed.
  bool finish();
  // The readings written, after finish.
  long readings() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace rimo_log
