#pragma once

// The export formats by name (--format) and by the suffix of an output's name, in one table
// (export_formats.cpp): a new format joins with one entry there and its writer.

#include <map>
#include <optional>
#include <string>

namespace rimo_log {

// kBag, a ROS bag, goes to a writer of its own (bag_export.cpp), not to makeScanWriter's.
enum class Format { kCsv, kNdjson, kPcd, kPly, kBag };

// Every format by its name, for CLI11's CheckedTransformer.
const std::map<std::string, Format>& formatsByName();
// The names joined by separator, in the table's order: "csv|ndjson|pcd|ply".
std::string formatNames(const std::string& separator);
// The suffixes the formats are known by: ".csv, .ndjson, .jsonl, .pcd, .ply".
std::string formatSuffixes();

// The suffix of a file name, from its last dot on (".gz" for "x.csv.gz"); empty when its
// last part has none (a dot that begins it makes no suffix: ".hidden").
std::string suffixOf(const std::string& path);
// The format a suffix names, in any case (".PCD", ".Ply"); none for another suffix.
std::optional<Format> formatOfSuffix(const std::string& suffix);

}  // namespace rimo_log
