// The export formats, written from scans at hand: which readings go out, in which frame,
// and the clouds' point counts, filled in at the end or known ahead, alike.
#include "rimo-log/export_writers.h"

#include "rimo-log/export_pipeline.h"
#include "rimo-log/scan_readings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <lumo/geometry/position.h>
#include <lumo/sensor/convert_to_points.h>
#include <lumo/sensor/dax_ctrl.h>
#include "encoder/rimo_encoder.h"
#include "files/output_file.h"
#include "scratch_folder.h"

namespace {

using rimo_log::Format;

// Reads the whole file in binary, so line ends reach the comparisons unchanged. A missing or empty
// file gives an empty string rather than an error.
std::string read(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// Splits at newlines without keeping them. A newline at the very end adds no empty last element,
// so "a\nb\n" gives 2 lines and a row count is the header plus the data rows.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

class ExportWriters : public testing::Test {
 protected:
  // The scans are built around the limits: of 20, 21, 1000, 2500 and 5600 mm the first scan keeps
  // the middle three, and the second keeps its single 5599. That makes the 4 readings the tests
  // below count on.
  ExportWriters() {
    sensor_.setParameter(rimo_encoder::defaultParameter());  // 20..5600 mm, front step 384
    // Step 384 faces ahead, 640 to the left; the limits themselves and 0 are dropped.
    first_.assign(726, 0);
    first_[100] = 20;
    first_[101] = 21;
    first_[384] = 1000;
    first_[640] = 2500;
    first_[700] = 5600;
    second_.assign(726, 0);
    // 256 steps before the front step, a quarter turn clockwise: this point lies straight to the
    // right, at x 5599, y 0 in the export.
    second_[128] = 5599;
  }

  // The export of the two scans in format, written to a file.
  std::string exported(Format format, bool cartesian, long known_points = -1) {
    const std::string path = folder_.file("out");
    std::remove(path.c_str());
    rimo_files::OutputFile out;
    EXPECT_TRUE(out.open(path, false)) << out.what();
    auto writer = rimo_log::makeScanWriter(format, cartesian, "a.log", out);
    EXPECT_TRUE(writer->begin(known_points));
    const lumo::SensorParameter parameter = sensor_.parameter();
    {
      // Two formatters: the second scan's text may be made first, and still goes out second.
      rimo_log::ExportPipeline pipeline(*writer, out, 2);
      // The second scan recorded no time.
      EXPECT_TRUE(pipeline.push({0, 7, 48200, &first_, &sensor_, &parameter, 1048200}));
      EXPECT_TRUE(pipeline.push({1, 12, 48300, &second_, &sensor_, &parameter, -1}));
      EXPECT_TRUE(pipeline.finish());
      EXPECT_EQ(pipeline.readings(), 4);
      EXPECT_TRUE(writer->end(pipeline.readings()));
    }
    EXPECT_TRUE(out.commit()) << out.what();
    return read(path);
  }

  lumo::DaxCtrl sensor_;
  std::vector<long> first_;
  std::vector<long> second_;
  ScratchFolder folder_{"export-writers"};
};

TEST_F(ExportWriters, CsvHoldsTheKeptReadingsWithTheirDirections) {
  const auto rows = lines(exported(Format::kCsv, false));
  // One header and 4 data rows; with fewer, the loop below would index past the end, hence ASSERT
  // and not EXPECT.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "scan,timestamp_ms,step,angle_rad,distance_mm");
  const struct {
    long scan, stamp, step, distance;
  } expected[] = {
      {0, 48200, 101, 21}, {0, 48200, 384, 1000}, {0, 48200, 640, 2500}, {1, 48300, 128, 5599}};
  for (std::size_t i = 0; i < 4; ++i) {
    long scan = 0, stamp = 0, step = 0, distance = 0;
    double angle = 0;
    char comma = 0;
    std::istringstream row(rows[i + 1]);
    // Each comma is read into a char, so the numbers are parsed as numbers, and the angle comes
    // back as a double rather than as text.
    row >> scan >> comma >> stamp >> comma >> step >> comma >> angle >> comma >> distance;
    EXPECT_EQ(scan, expected[i].scan) << rows[i + 1];
    EXPECT_EQ(stamp, expected[i].stamp);
    EXPECT_EQ(step, expected[i].step);
    EXPECT_EQ(distance, expected[i].distance);
    // Compared with EXPECT_EQ and no tolerance: the angle must be written with enough digits to
    // give the same double again. Fewer digits in the export would fail here.
    EXPECT_EQ(angle, sensor_.index2rad(static_cast<int>(step))) << "reads back exactly";
  }
}

TEST_F(ExportWriters, CartesianPointsAreTheViewsOwn) {
  const auto rows = lines(exported(Format::kCsv, true));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "scan,timestamp_ms,step,angle_rad,distance_mm,x_mm,y_mm,unwrapped_ms");
  // Ahead is up (+y), a quarter turn counter-clockwise is left (-x); the scans' times on
  // the log's time line close the rows.
  EXPECT_EQ(rows[2].substr(rows[2].rfind(",1000,") - 2), ",0,1000,1048200");
  EXPECT_EQ(rows[3].substr(rows[3].find(",-2500,")), ",-2500,0,1048200");
  EXPECT_EQ(rows[4].substr(rows[4].rfind(',')), ",");
  std::vector<lumo::Point> points;
  lumo::convertToPoints(points, &sensor_, first_, lumo::Position{0, 0, lumo::deg(90)});
  lumo::convertToPoints(points, &sensor_, second_, lumo::Position{0, 0, lumo::deg(90)});
  ASSERT_EQ(points.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string& row = rows[i + 1];
    const std::string xy =
        "," + std::to_string(points[i].x) + "," + std::to_string(points[i].y) + ",";
    EXPECT_NE(row.find(xy), std::string::npos) << row;
  }
}

// Parameters that give no direction (a resolution of 0): the view draws none of the
// readings, and none goes out, with an angle of infinity or a point at the origin.
TEST_F(ExportWriters, ReadingsWithoutADirectionStayOutAsInTheView) {
  lumo::SensorParameter parameter = rimo_encoder::defaultParameter();
  parameter.areaResolution = 0;
  sensor_.setParameter(parameter);
  std::vector<lumo::Point> points;
  lumo::convertToPoints(points, &sensor_, first_, lumo::Position{0, 0, lumo::deg(90)});
  EXPECT_TRUE(points.empty());
  const rimo_log::DecodedScan scan{0, 7, 48200, &first_, &sensor_, &parameter};
  std::vector<rimo_log::Reading> readings;
  rimo_log::keptReadings(scan, rimo_log::kAngles | rimo_log::kPoints, readings);
  EXPECT_TRUE(readings.empty());
  rimo_log::keptReadings(scan, rimo_log::kStepsOnly, readings);
  EXPECT_TRUE(readings.empty()) << "nor as steps alone, as CSV and JSON take them";
  EXPECT_EQ(rimo_log::keptReadingCount(scan), 0);
}

TEST_F(ExportWriters, NdjsonHasOneObjectPerScan) {
  const auto objects = lines(exported(Format::kNdjson, true));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(
      objects[1], "{\"scan\":1,\"line\":12,\"timestamp_ms\":48300,\"step\":[128],\"angle_rad\":[" +
                      [&] {
                        // 17 significant digits are enough to tell any two doubles apart, so this
                        // is the text from which the angle reads back exactly.
                        std::ostringstream angle;
                        angle.precision(17);
                        angle << sensor_.index2rad(128);
                        return angle.str();
                      }() +
                      "],\"distance_mm\":[5599],\"x_mm\":[5599],\"y_mm\":[0]}");
  EXPECT_EQ(objects[0].find("\"step\":[101,384,640],"), objects[0].find("\"step\""));
  // Without cartesian the coordinate keys are left out altogether, not written as empty arrays.
  EXPECT_EQ(lines(exported(Format::kNdjson, false))[0].find("\"x_mm\""), std::string::npos);
}

TEST_F(ExportWriters, CloudsCountTheirPointsInTheHeader) {
  for (Format format : {Format::kPcd, Format::kPly}) {
    const std::string filled_in = exported(format, false);
    // The same export with the count of 4 given ahead must be byte for byte the one whose count
    // was filled in at the end.
    EXPECT_EQ(exported(format, false, 4), filled_in) << "a count known ahead reads the same";
    const auto all = lines(filled_in);
    // The count is padded with zeros to 15 digits. With a fixed width it can be written over its
    // place in the header without moving the points behind it.
    const std::string count_line =
        format == Format::kPcd ? "POINTS 000000000000004" : "element vertex 000000000000004";
    EXPECT_NE(std::find(all.begin(), all.end(), count_line), all.end()) << filled_in;
    std::vector<lumo::Point> points;
    lumo::convertToPoints(points, &sensor_, first_, lumo::Position{0, 0, lumo::deg(90)});
    // The columns are x, y, a z of 0 and the scan's index, 0 for the first three points and 1 for
    // the last. Step 101 lies on no axis, so its coordinates are computed; the others can be
    // written out.
    const std::vector<std::string> expected = {
        std::to_string(points[0].x) + " " + std::to_string(points[0].y) + " 0 0", "0 1000 0 0",
        "-2500 0 0 0", "5599 0 0 1"};
    // Taken from the end, since the PCD and PLY headers differ in length and the points are the
    // last 4 lines of both.
    EXPECT_EQ(std::vector<std::string>(all.end() - 4, all.end()), expected) << filled_in;
  }
}

// Scans whose texts add up to megabytes, in many batches on three formatters, each batch
// written straight to the file: every byte goes out once, in the scans' order.
TEST_F(ExportWriters, ManyBatchesGoOutWholeAndInOrder) {
  const lumo::SensorParameter parameter = sensor_.parameter();
  std::vector<std::vector<long>> scans(500, std::vector<long>(726, 0));
  for (std::size_t i = 0; i < scans.size(); ++i) {
    // Every scan keeps a number of readings of its own, so that batches end anywhere.
    for (std::size_t step = 0; step < 726; step += 1 + i % 7) scans[i][step] = 1000 + step;
  }
  const std::string path = folder_.file("out");
  rimo_files::OutputFile out;
  ASSERT_TRUE(out.open(path, false)) << out.what();
  auto writer = rimo_log::makeScanWriter(Format::kCsv, true, "a.log", out);
  ASSERT_TRUE(writer->begin(-1));
  rimo_log::Text expected;
  const auto formatter = writer->formatter();
  long readings = 0;
  {
    rimo_log::ExportPipeline pipeline(*writer, out, 3);
    for (std::size_t i = 0; i < scans.size(); ++i) {
      const long index = static_cast<long>(i);
      const rimo_log::DecodedScan scan{index,    2 * index,  100 * index, &scans[i],
                                       &sensor_, &parameter, 100 * index};
      readings += formatter->format(scan, expected);
      ASSERT_TRUE(pipeline.push(scan));
    }
    ASSERT_TRUE(pipeline.finish());
    EXPECT_EQ(pipeline.readings(), readings);
  }
  ASSERT_TRUE(out.commit()) << out.what();
  const std::string header =
      "scan,timestamp_ms,step,angle_rad,distance_mm,x_mm,y_mm,unwrapped_ms\n";
  ASSERT_GT(expected.size(), 4u << 20) << "batches enough for every formatter";
  const std::string text = read(path);
  ASSERT_EQ(text.size(), header.size() + expected.size());
  EXPECT_TRUE(text == header + std::string(expected.data(), expected.size()));
}

}  // namespace
