// Recorded-log regression: each sample log decoded through the player's path (the feeder
// and the controller's capture, without the view) and compared with the text beside it,
// samples/NAME.decoded: one line per scan, its index, the time stamp as decoded (-1 when
// none came) and the readings by step. Any change of a decoded value shows as a diff; a
// missing expected file fails. With RIMO_REGENERATE_DECODED=1 the test writes the files
// instead (samples/regenerate does so after recording the logs); review them as a diff.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <lumo/log/log_decoder.h>

namespace {

const std::string kSamples = RIMO_SOURCE_DIR "/samples/";
constexpr int kShownDifferences = 5;
constexpr std::size_t kFieldsAround = 4;  // shown on either side of a difference

std::string scanLine(long index, long timestamp, const std::vector<long>& data) {
  std::string line = std::to_string(index) + ' ' + std::to_string(timestamp);
  for (long value : data) line += ' ' + std::to_string(value);
  return line;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string field; in >> field;) out.push_back(field);
  return out;
}

// The fields around the first that differs, numbered, so that a long line stays readable.
std::string excerpt(const std::vector<std::string>& line, std::size_t at) {
  std::string text = at > kFieldsAround ? "... " : "";
  const std::size_t from = at > kFieldsAround ? at - kFieldsAround : 0;
  for (std::size_t i = from; i < line.size() && i <= at + kFieldsAround; ++i) {
    text += "[" + std::to_string(i) + "]" + line[i] + ' ';
  }
  if (at + kFieldsAround + 1 < line.size()) text += "...";
  return text;
}

std::string difference(long number, const std::string& expected, const std::string& actual,
                       bool expected_ends) {
  const std::vector<std::string> want = fields(expected);
  const std::vector<std::string> got = fields(actual);
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  const std::string minus =
      expected_ends ? "(none: the file ends before)"
                    : excerpt(want, at) + " (" + std::to_string(want.size()) + " fields)";
  return "@@ line " + std::to_string(number) + " @@\n- " + minus + "\n+ " + excerpt(got, at) +
         " (" + std::to_string(got.size()) + " fields)\n";
}

bool regenerating() {
  const char* value = std::getenv("RIMO_REGENERATE_DECODED");
  return value != nullptr && std::string(value) == "1";
}

// Decodes the log and hands every scan's line to `take`; the number of scans.
template <typename Take>
long decodeSample(const std::string& log_path, Take take) {
  LogDecoder log(log_path);
  std::vector<long> data;
  long timestamp = -1;
  long scans = 0;
  for (; log.next(data, &timestamp); timestamp = -1, ++scans) {
    take(scanLine(log.scan().index, timestamp, data));
  }
  return scans;
}

class SampleDecode : public testing::TestWithParam<const char*> {};

TEST_P(SampleDecode, MatchesTheTextBesideIt) {
  const std::string log_path = kSamples + GetParam() + ".log";
  const std::string expected_path = kSamples + GetParam() + ".decoded";

  if (regenerating()) {
    // Beside the destination, renamed into place once complete.
    const std::string partial = expected_path + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      ASSERT_TRUE(out) << "cannot write " << partial;
      decodeSample(log_path, [&](const std::string& line) { out << line << '\n'; });
      ASSERT_TRUE(out.flush()) << "cannot write " << partial;
    }
    ASSERT_EQ(std::rename(partial.c_str(), expected_path.c_str()), 0) << expected_path;
    std::printf("wrote %s: review it with git diff before committing\n", expected_path.c_str());
    return;
  }

  std::ifstream expected(expected_path, std::ios::binary);
  ASSERT_TRUE(expected) << expected_path << " is missing: run samples/regenerate, or this "
                        << "test with RIMO_REGENERATE_DECODED=1, and review the new file";
  std::string diff;
  int differences = 0;
  long number = 0;
  std::string want;
  const long scans = decodeSample(log_path, [&](const std::string& line) {
    ++number;
    const bool ends = !std::getline(expected, want);
    if (!ends && want == line) return;
    if (++differences <= kShownDifferences) diff += difference(number, want, line, ends);
  });
  long extra = 0;
  while (std::getline(expected, want)) ++extra;
  EXPECT_GT(scans, 100) << "a sample of a few hundred scans";
  EXPECT_EQ(differences, 0) << differences << " of " << scans << " scans differ from "
                            << expected_path << " (- expected, + decoded now; fields: [0] index, "
                            << "[1] time stamp, [2 + k] the reading of step k):\n"
                            << diff;
  EXPECT_EQ(extra, 0) << expected_path << " holds " << extra << " scans more than the log";
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleDecode,
                         testing::Values("single-shot", "continuous", "limits-change", "intel-lab"),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                           std::string name = param_info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
