#pragma once

// Where a log may be cut into parts that decode at the same time, each on a decoder of its
// own, and give together what one decoder gives for the whole log.
//
// A part begins at a block start (the file's start, or just after an empty line) with the
// line number it has in the file. Its decoder reads first the blocks that set what was in
// force there (every parameter block before it, and the first acknowledgement: the feeder
// answers only that one), then its own blocks. The first scan it meets only brings the
// decoder into the log's state: after a capture, what a decoder carries on to the next
// block is the parameters in force and whether an acknowledgement was answered (the laser
// is on, the connection empty, nothing waits), so from the next block on it decodes as the
// decoder of the whole log does. That scan is the last one the part before gives, and the
// two decoders' views of it are compared (its line, parameters and acknowledgement) before
// their rows are taken; a part gives the scans that follow, up to and including the first
// whose block starts in the next part.

#include <cstdint>
#include <string>
#include <vector>

#include <lumo/log/rimo_log_reader.h>

namespace lumo_python {

struct LogPart {
  std::vector<RimoLogReader::Piece> pieces;  // the blocks from before it, then its own
  std::int64_t first_row = 0;                // the scans given by the parts before it
  std::int64_t rows = 0;                     // the scans it gives
  bool warm_up = false;                      // its first scan sets the state only
  long end_line = 0;  // it ends with the first scan at this line or after; 0 at the end
};

struct LogLayout {
  std::int64_t scans = 0;  // scan blocks in the log
  std::vector<LogPart> parts;
};

// The layout of the log at path in about `parts` parts of equal size, found on up to
// `threads` threads. False when the log cannot be cut so (it cannot be mapped, or holds
// too many parameter blocks for every part to read them all first).
bool layOut(const std::string& path, int parts, int threads, LogLayout& layout);

}  // namespace lumo_python
