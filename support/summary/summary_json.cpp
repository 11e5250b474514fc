/*
 * Turns a finished log summary into one JSON object, written front to back in a single pass. The
 * JsonText writer holds the growing text and places the commas, so the code only has to follow
 * each key with one value or bracket and close what it opens. Parts that would have no meaning for
 * a log are left out instead of written with placeholder numbers.
 */
#include "summary/summary_json.h"

#include "summary/json_text.h"

namespace rimo_summary {

namespace {

void jsonParameter(JsonText& json, const lumo::SensorParameter& p) {
  json.beginObject();
  json.field("model", p.model);
  json.field("distance_min_mm", p.distanceMin);
  json.field("distance_max_mm", p.distanceMax);
  json.field("area_resolution", p.areaResolution);
  json.field("area_min", p.areaMin);
  json.field("area_max", p.areaMax);
  json.field("area_front", p.areaFront);
  json.field("scan_rpm", p.scanRpm);
  json.endObject();
}

}  // namespace

std::string summaryJson(const LogSummary& s) {
  JsonText json;
  json.beginObject();
  json.field("file", s.file);
  // The cast picks an overload: an unsigned 64-bit number converts equally well to long long and
  // double, so value() would be ambiguous.
  json.field("bytes", static_cast<long long>(s.bytes));
  json.key("blocks");
  json.beginObject();
  json.field("total", s.blocks);
  json.field("scan", s.scan_blocks);
  json.field("parameter", s.parameter_blocks);
  json.field("laser_on", s.laser_on_blocks);
  json.field("acknowledgement", s.acknowledgement_blocks);
  json.field("other", s.other_blocks);
  json.field("empty", s.empty_blocks);
  json.endObject();
  json.key("scans");
  json.beginObject();
  json.field("total", s.scan_blocks);
  json.field("shown", s.shown_scans);
  json.field("single_shot", s.single_shot);
  json.field("continuous", s.continuous);
  json.field("continuous_with_intensity", s.intensity);
  // The group stays -1 until a scan reports one, and the step range is gathered with it, so all
  // four appear together or not at all.
  if (s.min_group >= 0) {
    json.field("grouping_min", s.min_group);
    json.field("grouping_max", s.max_group);
    json.field("first_step", s.first_step);
    json.field("last_step", s.last_step);
  }
  json.endObject();
  json.key("time");
  json.beginObject();
  json.field("timed_scans", s.timed_scans);
  if (s.timed_scans > 0) {
    json.field("first_ms", s.first_time);
    json.field("last_ms", s.last_time);
    json.field("span_ms", s.span_ms);
    json.field("wraps", s.wraps);
    json.field("steps_back", s.steps_back);
    // Steps across a jump back don't count: 41 timed scans with one step back over 1000 ms give 39
    // scans a second.
    if (s.span_ms > 0) json.field("scans_per_second", s.scanRate());
  }
  json.endObject();
  if (s.scan_blocks > 0) {
    json.key("parameters");
    json.beginObject();
    json.key("start");
    jsonParameter(json, s.start);
    json.field("start_line", s.start_line);
    // The total may exceed the array's length, as the list keeps only its first entries.
    json.field("changes_total", s.changes.total);
    json.key("changes");
    json.beginArray();
    for (const ParameterChange& change : s.changes.first) {
      json.beginObject();
      json.field("scan", change.scan);
      json.field("line", change.line);
      json.key("parameters");
      jsonParameter(json, change.parameter);
      json.endObject();
    }
    json.endArray();
    json.endObject();
  }
  json.field("damaged_total", s.damaged.total);
  json.key("damaged");
  json.beginArray();
  for (const DamagedBlock& block : s.damaged.first) {
    json.beginObject();
    json.field("block", block.block);
    json.field("line", block.line);
    json.field("what", block.what);
    json.endObject();
  }
  json.endArray();
  // 0 when no two time stamps could be compared. A median step of 100 ms and a 25 ms scan period
  // give 500.
  json.field("gap_threshold_ms", s.gap_threshold_ms);
  json.field("gaps_total", s.gaps.total);
  json.key("gaps");
  json.beginArray();
  for (const TimeGap& gap : s.gaps.first) {
    json.beginObject();
    json.field("scan", gap.scan);
    json.field("line", gap.line);
    // Negative for a step back, which is listed whatever the threshold.
    json.field("step_ms", gap.step_ms);
    json.endObject();
  }
  json.endArray();
  json.endObject();
  return json.text();
}

}  // namespace rimo_summary
