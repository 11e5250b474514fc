// Reading the laser scans of CARMEN logs, plain and compressed, one at a time.
#include "carmen/carmen_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

// Two of the three FLASER lines are whole: the count, that many readings, six numbers, the time
// stamp, a host name and a last number. The first announces 3 readings and has 1.5, 2.25 and
// 81.83.
const char kLog[] =
    "# message formats defined: PARAM SYNC ODOM FLASER\n"
    "PARAM robot_frontlaser_offset 0.0 nohost 0\n"
    "ODOM 0 0 0 0 0 0 0.000246 pippo 0.000246\n"
    "FLASER 3 1.5 2.25 81.83 0 0 0 0 0 0 32.9068 pippo 32.9068\n"
    "FLASER 3 1.0 1.0\n"  // cut short: passed over
    "FLASER 2 0.5 0.75 1 2 3 4 5 6 35.1051 pippo 35.1051\n";

class CarmenLog : public testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    return folder_.write(name, text);
  }

  // Collects the scans in the order the reader hands them over and keeps the status text in
  // error_, which the next call overwrites.
  std::vector<rimo_carmen::LaserScan> readAll(const std::string& path, bool* ok = nullptr) {
    std::vector<rimo_carmen::LaserScan> scans;
    const rimo_status::Status read = rimo_carmen::forEachLaserScan(
        path, [&](const rimo_carmen::LaserScan& s) { scans.push_back(s); });
    error_ = read.text();
    if (ok != nullptr) *ok = read.ok();
    return scans;
  }

  ScratchFolder folder_{"carmen-test"};
  std::string error_;
};

void expectTheTwoScans(const std::vector<rimo_carmen::LaserScan>& scans) {
  // A wrong count returns here, before scans[0] and scans[1] are read.
  ASSERT_EQ(scans.size(), 2u);
  EXPECT_EQ(scans[0].ranges_m, (std::vector<double>{1.5, 2.25, 81.83}));
  EXPECT_DOUBLE_EQ(scans[0].timestamp_s, 32.9068);
  EXPECT_EQ(scans[1].ranges_m, (std::vector<double>{0.5, 0.75}));
  EXPECT_DOUBLE_EQ(scans[1].timestamp_s, 35.1051);
}

TEST_F(CarmenLog, ReadsEveryWellFormedLaserLineOfAPlainLog) {
  // Starts as the opposite of what is expected, so the check below cannot pass unless readAll sets
  // it.
  bool ok = false;
  expectTheTwoScans(readAll(write("lab.log", kLog), &ok));
  EXPECT_TRUE(ok);
}

// The name goes to gzip as one argument: quotes and spaces in it change nothing.
TEST_F(CarmenLog, ReadsACompressedLogWhateverItsName) {
  const std::string path = write("it's a lab.log", kLog);
  // The double quotes keep the name with its spaces and apostrophe in one piece for the shell that
  // std::system runs; -c leaves the plain file in place.
  const std::string gz = path + ".gz";
  ASSERT_EQ(std::system(("gzip -c \"" + path + "\" > \"" + gz + "\"").c_str()), 0);
  bool ok = false;
  expectTheTwoScans(readAll(gz, &ok));
  EXPECT_TRUE(ok);
}

TEST_F(CarmenLog, AMissingFileSaysWhy) {
  bool ok = true;
  EXPECT_TRUE(readAll(folder_.file("missing.log"), &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_NE(error_.find("No such file or directory."), std::string::npos) << error_;
}

TEST_F(CarmenLog, ABrokenCompressedFileIsAnError) {
  bool ok = true;
  // Only the name says gzip here; the content is plain text.
  EXPECT_TRUE(readAll(write("broken.log.gz", "not gzip at all\n"), &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_NE(error_.find("not a readable gzip file."), std::string::npos) << error_;
}

TEST(CarmenLine, RejectsWhatIsNotALaserScan) {
  rimo_carmen::LaserScan scan;
  // In turn: an empty line, another message, a count of 0, a negative count, a count that is no
  // number, and a word among the readings of a line that otherwise fits.
  for (const char* line : {"", "ODOM 0 0 0 0 0 0 1 pippo 1", "FLASER 0 1 2 3 4 5 6 7 host 8",
                           "FLASER -3 1 2 3", "FLASER x", "FLASER 2 1.0 abc 1 2 3 4 5 6 7 h 8"}) {
    EXPECT_FALSE(rimo_carmen::parseLaserLine(line, scan)) << line;
  }
}

}  // namespace
