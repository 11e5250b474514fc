#pragma once

// The two decoders the decode benchmark holds the player's path against: the tight
// reference decoder, the least work that decodes the log at all and so the limit, and the
// engine's real step, what the player runs for every scan it shows.

#include <string>

struct DecodeCount {
  long scans = 0;
  long bad = 0;  // scans that did not decode to a full GD scan, or a file that could not be read
};

// The limit: 4 MiB reads, memchr line splitting, the checksum of every line after the echo
// and the three-character decode of every value into a vector, with nothing between the
// file and the values. Knows only what the benchmark's log holds (GD scans of one echo).
DecodeCount decodeTightly(const std::string& path);

// The engine's real step without painting: the feeder's readAhead, prepareCapture, the
// controller's capture and finishCapture, exactly as the player's engine calls them for each
// scan it shows; with_points adds the view's conversion of the scan to points.
DecodeCount runEngineSteps(const std::string& path, bool with_points);
