#pragma once

// Writes the benchmark's log: a laser-on block, the parameter block and GD scans of the
// player's default sensor (steps 44 to 725, 726 entries per decoded scan).

#include <string>
#include <vector>

// Ranges in millimetres of real scans read from a CARMEN log (FLASER lines, 180 readings
// one degree apart), resampled to the sensor's 682 measurable steps. Empty when the file
// cannot be read; "no return" readings become 0.
std::vector<std::vector<long>> carmenScans(const std::string& gz_path);

// Synthetic ranges: a room-like outline that changes a little from scan to scan.
std::vector<long> syntheticScan(int index);

// Writes `scans` GD responses, 100 ms apart, cycling through `ranges` (synthetic when it is
// empty). Returns false when the file cannot be written.
bool writeBenchLog(const std::string& path, int scans,
                   const std::vector<std::vector<long>>& ranges);
