/*
 * Answers lookups of export formats, by name and by file suffix, from one table, so an entry added
 * there reaches them all. What suffixOf returns keeps its dot, the form formatOfSuffix compares
 * with.
 */
#include "export_formats.h"

#include <cctype>
#include <vector>

namespace rimo_log {

namespace {

struct FormatEntry {
  Format format;
  const char* name;
  std::vector<const char*> suffixes;  // lower case
};

const std::vector<FormatEntry>& formats() {
  // Built on the first call, so other files' static initialisers may use it too.
  static const std::vector<FormatEntry> table = {
      {Format::kCsv, "csv", {".csv"}}, {Format::kNdjson, "ndjson", {".ndjson", ".jsonl"}},
      {Format::kPcd, "pcd", {".pcd"}}, {Format::kPly, "ply", {".ply"}},
      {Format::kBag, "bag", {".bag"}},
  };
  return table;
}

std::string lowerCase(std::string text) {
  // The cast matters where char is signed: std::tolower is undefined for negative values other
  // than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const std::map<std::string, Format>& formatsByName() {
  static const std::map<std::string, Format> names = [] {
    std::map<std::string, Format> map;
    // A repeated name would keep its first entry, as emplace never overwrites.
    for (const FormatEntry& entry : formats()) map.emplace(entry.name, entry.format);
    return map;
  }();
  return names;
}

std::string formatNames(const std::string& separator) {
  std::string names;
  for (const FormatEntry& entry : formats()) names += (names.empty() ? "" : separator) + entry.name;
  return names;
}

std::string formatSuffixes() {
  std::string suffixes;
  for (const FormatEntry& entry : formats()) {
    for (const char* suffix : entry.suffixes)
      suffixes += (suffixes.empty() ? "" : ", ") + std::string(suffix);
  }
  return suffixes;
}

std::string suffixOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  // A dot before the name belongs to a directory: "out.d/scan" has its dot at 3 and its name at 6,
  // so no suffix.
  if (dot == std::string::npos || dot <= name) return "";
  return path.substr(dot);
}

std::optional<Format> formatOfSuffix(const std::string& suffix) {
  // Only the input is lowered; a capital in the table would never match.
  const std::string lower = lowerCase(suffix);
  for (const FormatEntry& entry : formats()) {
    for (const char* known : entry.suffixes) {
      if (lower == known) return entry.format;
    }
  }
  return std::nullopt;
}

}  // namespace rimo_log
