// Damaged logs: every intact scan still plays at its own step, the damage costs only the
// block it hits, no error shows and nothing hangs.

#include <QApplication>
#include <QTest>
#include <fstream>
#include <random>

#include "player_test_support.h"

namespace player_test {
namespace {

constexpr long kStampStep = 100;

long stampOf(int scan) { return 1000 + kStampStep * scan; }

// scans single-shot scans after a laser-on block; scan k has time stamp stampOf(k).
std::vector<Block> intactLog(int scans) {
  std::vector<long> stamps;
  for (int k = 0; k < scans; ++k) stamps.push_back(stampOf(k));
  return singleShotLog(stamps);
}

class DamagedLogTest : public PlayerTest {
 protected:
  // Steps through the whole log; the time stamp on the screen after each step (the load
  // counts as the first).
  std::vector<int> playToTheEnd(int max_steps) {
    std::vector<int> shown{shownTimestamp()};
    for (int step = 0; step < max_steps && nextButton()->isEnabled(); ++step) {
      QTest::mouseClick(nextButton(), Qt::LeftButton);
      shown.push_back(shownTimestamp());
    }
    EXPECT_FALSE(playbackEnabled()) << "playback did not end";
    return shown;
  }

  void expectNoErrorShown() {
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible()) {
        EXPECT_EQ(widget, window_.get()) << "a second window shows";
      }
    }
  }
};

struct Damage {
  const char* name;
  // Changes the lines of one scan block in place.
  void (*apply)(Block& block);
};
void PrintTo(const Damage& row, std::ostream* out) { *out << row.name; }

void breakChecksum(std::string& line) { line.back() = line.back() == '0' ? '1' : '0'; }

const Damage kDamages[] = {
    {"WrongStatusChecksum", [](Block& b) { breakChecksum(b[1]); }},
    {"WrongTimeStampChecksum", [](Block& b) { breakChecksum(b[2]); }},
    {"WrongChecksumOnTheFirstDataLine", [](Block& b) { breakChecksum(b[3]); }},
    {"BitFlipInTheFirstDataLine", [](Block& b) { b[3][5] ^= 0x04; }},
    {"TruncatedAfterTheStatus", [](Block& b) { b.resize(2); }},
    {"TruncatedInsideTheTimeStampLine",
     [](Block& b) {
       b.resize(3);
       b[2].resize(2);
     }},
    {"EchoOfTheWrongLength", [](Block& b) { b[0].pop_back(); }},
    {"EchoOfAnotherCommand", [](Block& b) { b[0] = "GX" + b[0].substr(2); }},
    // The flips a checksum cannot see leave a character outside the code: the line is
    // damaged as one with a wrong checksum is, and the scan shows nothing.
    {"Bit40InTheFirstDataLine", [](Block& b) { b[3][5] = static_cast<char>(b[3][5] ^ 0x40); }},
    {"Bit80InTheTimeStamp", [](Block& b) { b[2][1] = static_cast<char>(b[2][1] ^ 0x80); }},
    {"Bit40InTheStatus", [](Block& b) { b[1][0] = static_cast<char>(b[1][0] ^ 0x40); }},
    {"LoneCarriageReturnInTheStatusLine",
     [](Block& b) {
       b[1] += "\r0";
       b.resize(2);
     }},
    {"BinaryJunkInPlaceOfTheData",
     [](Block& b) {
       for (size_t i = 3; i < b.size(); ++i) b[i] = std::string("\x01\xff\x7f\x80 \t\x1b", 7);
     }},
};

class DamagedBlock : public DamagedLogTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedBlock, InTheMiddleCostsOnlyItself) {
  constexpr int kScans = 8;
  constexpr int kDamaged = 3;
  std::vector<Block> blocks = intactLog(kScans);
  GetParam().apply(blocks[1 + kDamaged]);
  openWindow(writeLog("damaged.txt", blocks));

  const std::vector<int> shown = playToTheEnd(2 * kScans);

  ASSERT_EQ(shown.size(), static_cast<size_t>(kScans));
  for (int k = 0; k < kScans; ++k) {
    // The damaged scan adds nothing: the scan before it stays on the screen.
    const long expected = k == kDamaged ? stampOf(k - 1) : stampOf(k);
    EXPECT_EQ(shown[k], expected) << "at step " << k;
  }
  EXPECT_EQ(shown.back(), stampOf(kScans - 1)) << "the last scan shown is the log's last";
  expectNoErrorShown();
}
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedBlock, ::testing::ValuesIn(kDamages),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Continuous scans damaged as the log tools name them: each costs only its own scan. A
// block left of echo and status is no scan at all (an acknowledgement to the player); the
// others show nothing or, without their status line, what their lines decode to.
struct ContinuousDamage {
  const char* name;
  void (*apply)(Block& block);
  bool stepped;  // the damaged block still takes a step of its own
};
void PrintTo(const ContinuousDamage& row, std::ostream* out) { *out << row.name; }

const ContinuousDamage kContinuousDamages[] = {
    {"ErrorStatus",
     [](Block& b) {
       b = {b[0], rimo_encoder::withChecksum("10")};
     },
     false},
    {"CutAfterTheEcho", [](Block& b) { b.resize(1); }, false},
    {"CutInsideTheEcho", [](Block& b) { b = {b[0].substr(0, 7)}; }, false},
    {"CutAfterTheStatus", [](Block& b) { b.resize(2); }, false},
    {"WithoutTheStatusLine", [](Block& b) { b.erase(b.begin() + 1); }, true},
    {"StatusBit40", [](Block& b) { b[1][0] = static_cast<char>(b[1][0] ^ 0x40); }, true},
    {"DataBit80", [](Block& b) { b[5][2] = static_cast<char>(b[5][2] ^ 0x80); }, true},
};

class DamagedContinuousScan : public DamagedLogTest,
                              public ::testing::WithParamInterface<ContinuousDamage> {};

TEST_P(DamagedContinuousScan, CostsOnlyItsOwnScan) {
  constexpr int kScans = 8;
  constexpr int kDamaged = 3;
  const rimo_encoder::RangeEcho echo{"MD", kFirstStep, kLastStep, 1, 0, 0};
  std::vector<Block> blocks{rimo_encoder::acknowledge(echo)};
  for (int k = 0; k < kScans; ++k) blocks.push_back(scanBlock(echo, stampOf(k), 1000 + 100 * k));
  GetParam().apply(blocks[1 + kDamaged]);
  openWindow(writeLog("continuous.txt", blocks));

  std::vector<int> shown = playToTheEnd(2 * kScans);
  if (GetParam().stepped) {
    ASSERT_EQ(shown.size(), static_cast<size_t>(kScans));
    shown.erase(shown.begin() + kDamaged);  // shows nothing, or what its lines decode to
  }
  std::vector<int> intact;
  for (int k = 0; k < kScans; ++k) {
    if (k != kDamaged) intact.push_back(static_cast<int>(stampOf(k)));
  }
  EXPECT_EQ(shown, intact);
  expectNoErrorShown();
}
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedContinuousScan, ::testing::ValuesIn(kContinuousDamages),
                         [](const auto& instance) { return std::string(instance.param.name); });

// The blocks around the scans: a laser-on answer damaged costs nothing (the player answers
// its own laser-on request), and a parameter block the controller refuses leaves the limits
// in force, 20 to 5600 mm, so that readings of 3000 mm still show. Taken, any of them would
// hide every scan after it.
struct AroundDamage {
  const char* name;
  Block block;  // a laser-on block replaces the log's own; a parameter block follows scan 0
};
void PrintTo(const AroundDamage& row, std::ostream* out) { *out << row.name; }

Block limitsWithLine(std::size_t at, const std::string& line) {
  Block block = parameterBlock(20, 2000);
  block[at] = line;
  return block;
}

std::string keyLine(const std::string& text) { return text + ";" + rimo_encoder::checksum(text); }

std::vector<AroundDamage> aroundDamages() {
  Block digit_flipped = parameterBlock(20, 2000);
  digit_flipped[4][8] = static_cast<char>(digit_flipped[4][8] ^ 0x40);  // "DMAX:200p"
  return {
      {"LaserOnWithAnErrorStatus", laserOnBlock(1)},
      {"LaserOnWithoutItsStatus", {"BM"}},
      {"ParameterValueThatIsNoNumber", digit_flipped},
      {"ResolutionZero", limitsWithLine(5, keyLine("ARES:0"))},
      {"LimitsThatCross", limitsWithLine(3, keyLine("DMIN:3000"))},
      {"NegativeMinimum", limitsWithLine(3, keyLine("DMIN:-5"))},
  };
}

class DamagedBlockAroundTheScans : public DamagedLogTest,
                                   public ::testing::WithParamInterface<AroundDamage> {};

TEST_P(DamagedBlockAroundTheScans, HidesNoScan) {
  std::vector<Block> blocks{laserOnBlock(), scanBlock(1000, 3000), scanBlock(1100, 3000),
                            scanBlock(1200, 3000)};
  const Block& damaged = GetParam().block;
  if (damaged.front() == "BM") {
    blocks.front() = damaged;
  } else {
    blocks.insert(blocks.begin() + 2, damaged);
  }
  openWindow(writeLog("around.txt", blocks));

  EXPECT_EQ(playToTheEnd(6), (std::vector<int>{1000, 1100, 1200}));
  EXPECT_EQ(engine().sensor_.maxDistance(), 5600);
  EXPECT_EQ(engine().sensor_.parameter().areaResolution, 1024);
  expectNoErrorShown();
}
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedBlockAroundTheScans, ::testing::ValuesIn(aroundDamages()),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(DamagedLogTest, AStrayLaserOnBlockCostsOnlyTheScanAfterIt) {
  // The laser is already on at the second "BM": its canned answer is read in place of the
  // scan that follows, and what that capture leaves unread must not hold up the rest.
  std::vector<Block> blocks = intactLog(6);
  blocks.insert(blocks.begin() + 3, laserOnBlock());
  openWindow(writeLog("stray.txt", blocks));

  EXPECT_EQ(playToTheEnd(12), (std::vector<int>{1000, 1100, 1100, 1300, 1400, 1500}));
}

TEST_F(DamagedLogTest, JunkAfterTheDataOfAScanStillShowsItsReadings) {
  // The checksum fails after every reading was decoded: the scan is whole.
  std::vector<Block> blocks = intactLog(4);
  blocks[2].push_back("\x02\x03junk");
  openWindow(writeLog("junk.txt", blocks));

  EXPECT_EQ(playToTheEnd(8), (std::vector<int>{1000, 1100, 1200, 1300}));
}

TEST_F(DamagedLogTest, BinaryJunkBetweenBlocksIsSkipped) {
  const std::vector<Block> blocks = intactLog(4);
  std::string text;
  for (const Block& block : blocks) {
    text += logText({block});
    text += std::string("\x00\x01\xfe\xff\x1b[0m\x7f", 9) + "\n\n";
  }
  openWindow(writeFile("junk.txt", text));

  EXPECT_EQ(playToTheEnd(8), (std::vector<int>{1000, 1100, 1200, 1300}));
  expectNoErrorShown();
}

TEST_F(DamagedLogTest, ALogCutInsideItsLastScanPlaysEveryScanBefore) {
  std::string text = logText(intactLog(5));
  text.resize(text.size() - 150);
  openWindow(writeFile("cut.txt", text));

  // The cut scan may show the readings before the cut; the others show whole.
  const std::vector<int> shown = playToTheEnd(10);
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 4),
            (std::vector<int>{1000, 1100, 1200, 1300}));
}

// A line of hundreds of megabytes (a hole of a sparse file here) costs only its block: the
// reader keeps its first characters, so the connection never holds the line.
TEST_F(DamagedLogTest, AHugeLineCostsOnlyItsBlock) {
  constexpr int kScans = 5;
  constexpr int kDamaged = 2;
  const std::vector<Block> blocks = intactLog(kScans);
  const Block& damaged = blocks[1 + kDamaged];
  std::string head = logText({blocks.begin(), blocks.begin() + 1 + kDamaged});
  for (int i = 0; i < 3; ++i) head += damaged[static_cast<size_t>(i)] + "\n";
  std::string tail = "\n";
  for (size_t i = 3; i < damaged.size(); ++i) tail += damaged[i] + "\n";
  tail += "\n" + logText({blocks.begin() + 2 + kDamaged, blocks.end()});

  const QString path = writeFile("huge.txt", head);
  {
    std::fstream out(path.toStdString(), std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(head.size()) + (std::streamoff{100} << 20));
    out << tail;
  }
  openWindow(path);

  const std::vector<int> shown = playToTheEnd(2 * kScans);
  ASSERT_EQ(shown.size(), static_cast<size_t>(kScans));
  for (int k = 0; k < kScans; ++k) {
    EXPECT_EQ(shown[k], k == kDamaged ? stampOf(k - 1) : stampOf(k)) << "at step " << k;
  }
  EXPECT_LE(engine().connection_.capacity(), 1 << 20) << "the line went into the connection";
}

// Random damage to random scans: bit flips, cuts, wrong checksums and junk lines. The
// blocks left intact must each show at their own step, whatever their neighbours suffered.
TEST_F(DamagedLogTest, RandomDamagePlaysEveryIntactScan) {
  constexpr int kScans = 60;
  std::mt19937 random(20240611u);  // fixed, so that a failure repeats
  std::vector<Block> blocks = intactLog(kScans);
  std::vector<bool> intact(kScans, true);
  for (int k = 1; k < kScans; ++k) {
    if (random() % 3 != 0) continue;
    intact[k] = false;
    Block& block = blocks[1 + k];
    const size_t line = 1 + random() % (block.size() - 1);
    switch (random() % 4) {
      case 0: {  // bit flip; never into a line end, which would split the block
        std::string& text = block[line];
        const size_t at = random() % text.size();
        const char flipped = static_cast<char>(text[at] ^ (1 << (random() % 6)));
        if (flipped != '\n' && flipped != '\r')
          text[at] = flipped;
        else
          breakChecksum(text);
        break;
      }
      case 1:
        block.resize(line);
        break;
      case 2:
        breakChecksum(block[line]);
        break;
      default:
        block.insert(block.begin() + static_cast<long>(line), std::string("\x7f\x01\x90", 3));
    }
  }
  openWindow(writeLog("random.txt", blocks));

  const std::vector<int> shown = playToTheEnd(2 * kScans);

  ASSERT_EQ(shown.size(), static_cast<size_t>(kScans));
  for (int k = 0; k < kScans; ++k) {
    if (intact[k]) {
      EXPECT_EQ(shown[k], stampOf(k)) << "intact scan " << k;
    }
  }
  expectNoErrorShown();
}

}  // namespace
}  // namespace player_test
