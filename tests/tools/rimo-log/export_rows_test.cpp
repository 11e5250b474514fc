// The formatters' text of CSV and JSON, made from the kept steps, the view's points and the
// steps' texts made ahead, against the same text written plainly from keptReadings, one
// number at a time: scans that keep all, none or every other reading, the limits
// themselves, parameters that change between scans, scans of more steps than the last.
#include "rimo-log/export_writers.h"
#include "rimo-log/scan_readings.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "encoder/rimo_encoder.h"
#include "files/output_file.h"

namespace {

using rimo_log::Format;
using rimo_log::Reading;

struct Scan {
  lumo::SensorParameter parameter;
  std::vector<long> data;
  // Negative where the scan has no time on the log's time line; the cartesian CSV then ends its
  // rows with an empty field.
  long long time_ms;
};

struct Case {
  const char* name;
  std::vector<Scan> scans;  // formatted one after the other by one formatter
};

// Without a precision, to_chars writes the shortest text that reads back as the same double, so no
// digits are lost. It adds no terminating zero, hence the string is built up to the returned end;
// 32 characters are enough for any double.
std::string angleText(double angle) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, angle).ptr);
}

// Points are asked for only with cartesian, the one case in which the callers read r.point.
std::vector<Reading> plainReadings(const rimo_log::DecodedScan& scan, bool cartesian) {
  std::vector<Reading> readings;
  rimo_log::keptReadings(
      scan, cartesian ? rimo_log::kAngles | rimo_log::kPoints : rimo_log::kAngles, readings);
  return readings;
}

// One line per kept reading and no header, so a scan that keeps nothing adds no text at all.
std::string plainCsv(const rimo_log::DecodedScan& scan, bool cartesian) {
  std::string text;
  for (const Reading& r : plainReadings(scan, cartesian)) {
    text += std::to_string(scan.index) + "," + std::to_string(scan.timestamp) + "," +
            std::to_string(r.step) + "," + angleText(r.angle) + "," + std::to_string(r.distance);
    if (cartesian) {
      // The casts make the coordinates whole numbers; to_string of a floating type would add six
      // decimals.
      text += "," + std::to_string(static_cast<long>(r.point.x)) + "," +
              std::to_string(static_cast<long>(r.point.y)) + "," +
              (scan.time_ms >= 0 ? std::to_string(scan.time_ms) : "");
    }
    text += "\n";
  }
  return text;
}

// The text starts with a comma, so it can only follow another member of the object. Two readings
// at steps 3 and 5 give ,"step":[3,5] and no readings give an empty array.
template <typename Field>
std::string plainArray(const char* name, const std::vector<Reading>& readings, Field field) {
  std::string text = std::string(",\"") + name + "\":[";
  for (std::size_t i = 0; i < readings.size(); ++i) text += (i > 0 ? "," : "") + field(readings[i]);
  return text + "]";
}

// Unlike the CSV, a scan that keeps nothing still gives its line, with empty arrays. The order of
// the members matters, as the texts are compared character by character, and time_ms isn't written
// even with cartesian.
std::string plainNdjson(const rimo_log::DecodedScan& scan, bool cartesian) {
  const std::vector<Reading> readings = plainReadings(scan, cartesian);
  std::string text = "{\"scan\":" + std::to_string(scan.index) +
                     ",\"line\":" + std::to_string(scan.line) +
                     ",\"timestamp_ms\":" + std::to_string(scan.timestamp);
  text += plainArray("step", readings, [](const Reading& r) { return std::to_string(r.step); });
  text += plainArray("angle_rad", readings, [](const Reading& r) { return angleText(r.angle); });
  text += plainArray("distance_mm", readings,
                     [](const Reading& r) { return std::to_string(r.distance); });
  if (cartesian) {
    text += plainArray("x_mm", readings, [](const Reading& r) {
      return std::to_string(static_cast<long>(r.point.x));
    });
    text += plainArray("y_mm", readings, [](const Reading& r) {
      return std::to_string(static_cast<long>(r.point.y));
    });
  }
  return text + "}\n";
}

lumo::SensorParameter parameter(int distance_min, int distance_max, int resolution = 1024) {
  lumo::SensorParameter p = rimo_encoder::defaultParameter();
  p.distanceMin = distance_min;
  p.distanceMax = distance_max;
  p.areaResolution = resolution;
  return p;
}

// Even steps hold first + step and odd ones 0, which the lower limits used here drop.
// everyOther(726, 100) gives 100, 0, 102, 0 and so on up to 824 at step 724: 363 readings kept
// between 20 and 5600.
std::vector<long> everyOther(std::size_t steps, long first) {
  std::vector<long> data(steps, 0);
  for (std::size_t i = 0; i < steps; i += 2) data[i] = first + static_cast<long>(i);
  return data;
}

// Built once and kept until the program ends, so the pointers that the tests take to a scan's data
// and parameters stay valid.
const std::vector<Case>& cases() {
  // The limits themselves are outside: with 20 and 5600, the row of nine distances keeps 21, 5599
  // and 21, at steps 2, 3 and 8. The last two cases catch texts or steps carried over wrongly from
  // the scan before: a new resolution changes the angles, a lower limit of 500 changes which steps
  // are kept, and 1081 steps after 100 need angle texts that the first scan didn't.
  static const std::vector<Case> all = {
      {"every reading kept", {{parameter(20, 5600), std::vector<long>(726, 4321), 7}}},
      {"none kept", {{parameter(20, 5600), std::vector<long>(726, 0), 7}}},
      {"no steps at all", {{parameter(20, 5600), {}, 7}}},
      {"every other reading", {{parameter(20, 5600), everyOther(726, 100), -1}}},
      {"the limits and their neighbours",
       {{parameter(20, 5600), {19, 20, 21, 5599, 5600, 5601, 0, 1, 21}, 3}}},
      {"the last step alone",
       {{parameter(20, 5600),
         [] {
           std::vector<long> data(726, 0);
           data.back() = 999;
           return data;
         }(),
         12}}},
      {"no direction (a resolution of 0)", {{parameter(20, 5600, 0), everyOther(726, 100), 1}}},
      {"distances of many digits",
       {{parameter(0, 2000000000),
         {1, 12, 123, 1234, 12345, 123456, 1234567, 99999999, 100000000},
         5}}},
      {"parameters that change between scans",
       {{parameter(20, 5600), everyOther(726, 100), 1},
        {parameter(20, 5600, 1440), everyOther(726, 300), 2},
        {parameter(500, 5600, 1440), everyOther(726, 300), 3}}},
      {"a scan of more steps than the one before",
       {{parameter(20, 5600), everyOther(100, 100), 1},
        {parameter(20, 5600), everyOther(1081, 100), 2}}},
  };
  return all;
}

struct Output {
  Format format;
  bool cartesian;
  // Called with the same cartesian flag as the writer, so one function serves both rows of its
  // format.
  std::string (*plain)(const rimo_log::DecodedScan&, bool);
  const char* name;
};

TEST(ExportRows, TheFormattersTextIsThePlainOne) {
  const Output outputs[] = {{Format::kCsv, false, plainCsv, "csv"},
                            {Format::kCsv, true, plainCsv, "csv --cartesian"},
                            {Format::kNdjson, false, plainNdjson, "ndjson"},
                            {Format::kNdjson, true, plainNdjson, "ndjson --cartesian"}};
  // makeScanWriter asks for an output, but the test only formats into memory and never opens this
  // one. It is declared outside the loop so that it outlives each writer.
  rimo_files::OutputFile unused;
  for (const Output& output : outputs) {
    const auto writer = rimo_log::makeScanWriter(output.format, output.cartesian, "a.log", unused);
    for (const Case& c : cases()) {
      // A fresh formatter for each case keeps the cases independent, while the scans within a case
      // share one and so meet whatever it keeps between them.
      const auto formatter = writer->formatter();
      rimo_log::Text text;
      std::string expected;
      long expected_readings = 0;
      long readings = 0;
      long index = 0;
      for (const Scan& scan : c.scans) {
        // Index, line and time stamp differ in every scan, for example 2, 21 and 203 for the
        // third, so a formatter that mixes up two of them fails.
        const rimo_log::DecodedScan decoded{index,   10 * index + 1,  100 * index + 3, &scan.data,
                                            nullptr, &scan.parameter, scan.time_ms};
        // The text isn't cleared between scans, so format must append to it; what it returns is
        // the count of this scan's readings alone, summed here.
        readings += formatter->format(decoded, text);
        expected += output.plain(decoded, output.cartesian);
        expected_readings += static_cast<long>(plainReadings(decoded, output.cartesian).size());
        ++index;
      }
      EXPECT_EQ(std::string(text.data(), text.size()), expected) << output.name << ": " << c.name;
      // The count is checked apart from the text, since a right text doesn't prove that the number
      // returned with it is right.
      EXPECT_EQ(readings, expected_readings) << output.name << ": " << c.name;
    }
  }
}

// The steps the formatters without points take, against the readings they stand for.
TEST(ExportRows, KeptStepsAreTheReadings) {
  for (const Case& c : cases()) {
    for (const Scan& scan : c.scans) {
      const rimo_log::DecodedScan decoded{0, 1, 2, &scan.data, nullptr, &scan.parameter, 0};
      std::vector<int> steps = {99};  // replaced, not added to
      rimo_log::keptSteps(decoded, steps);
      std::vector<int> expected_steps;
      // Angles alone are enough here, as only the step of each reading is compared.
      for (const Reading& r : plainReadings(decoded, false)) expected_steps.push_back(r.step);
      EXPECT_EQ(steps, expected_steps) << c.name;
    }
  }
}

}  // namespace
