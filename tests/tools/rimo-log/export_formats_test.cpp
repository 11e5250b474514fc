// The export formats by name and by the suffix of an output's name, from their one table.
#include "rimo-log/export_formats.h"

#include <gtest/gtest.h>

namespace {

using rimo_log::Format;

// Only the last dot of the last path component starts a suffix, so "x.csv.gz" gives ".gz" and
// "dir.csv/out" gives none. A dot that begins the name marks a hidden file, which is why ".csv"
// has no suffix either.
TEST(ExportFormats, ASuffixInAnyCaseNamesItsFormat) {
  const struct {
    const char* path;
    const char* suffix;
    std::optional<Format> format;
  } rows[] = {
      {"out.csv", ".csv", Format::kCsv},
      {"out.CSV", ".CSV", Format::kCsv},
      {"scans.ndjson", ".ndjson", Format::kNdjson},
      {"scans.jsonl", ".jsonl", Format::kNdjson},
      {"x.PCD", ".PCD", Format::kPcd},
      {"x.Ply", ".Ply", Format::kPly},
      {"dir.d/x.ply", ".ply", Format::kPly},
      {"scans.bag", ".bag", Format::kBag},
      {"x.xyz", ".xyz", std::nullopt},
      {"x.csv.gz", ".gz", std::nullopt},
      {"x.", ".", std::nullopt},
      {"out", "", std::nullopt},
      {".csv", "", std::nullopt},
      {"dir.csv/out", "", std::nullopt},
      {"dir/.hidden", "", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(rimo_log::suffixOf(row.path), row.suffix) << row.path;
    // The suffix keeps the case it was typed in, so ignoring case is left to this lookup.
    EXPECT_EQ(rimo_log::formatOfSuffix(rimo_log::suffixOf(row.path)), row.format) << row.path;
  }
}

TEST(ExportFormats, EveryNameAndSuffixComesFromTheOneTable) {
  EXPECT_EQ(rimo_log::formatNames("|"), "csv|ndjson|pcd|ply|bag");
  EXPECT_EQ(rimo_log::formatSuffixes(), ".csv, .ndjson, .jsonl, .pcd, .ply, .bag");
  // Each format's name with a dot before it must also be a suffix of that format; ".jsonl" is an
  // extra suffix without a name of its own.
  for (const auto& [name, format] : rimo_log::formatsByName()) {
    EXPECT_EQ(rimo_log::formatOfSuffix("." + name), format) << name;
  }
}

}  // namespace
