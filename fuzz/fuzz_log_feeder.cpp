// Arbitrary bytes as a log file, played through the block dispatch the player's engine and
// the log tools share: twice, once as the player plays it (stopping at an empty block, as a
// press of "Next Data" after each scan would) and once as the tools decode it (to the end
// of the file). Checks what must hold for any log: every call returns, every scan's count is
// what the capture put into its data and within what a response can carry, scans and blocks
// come in order at lines inside the file, and every damaged block is reported at a line of
// its own block.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/log/log_decoder.h>
#include <lumo/log/rimo_log_reader.h>
#include <lumo/protocol/receive_result.h>
#include <lumo/sensor/dax_ctrl.h>
#include "corpus_files.h"

namespace {

// Whole sample logs fit; larger inputs are not tried.
constexpr std::size_t kMaxInput = 1024 * 1024;

void require(bool condition) {
  if (!condition) std::abort();
}

// Blocks in order, each damage within the block it belongs to.
class OrderCheck : public LogFeeder::Observer {
 public:
  explicit OrderCheck(long lines) : lines_(lines) {}

  void blockRead(const LogFeeder::Block& block) override {
    require(block.number > last_block_);
    require(block.line > last_line_ && block.line <= lines_ + 1);
    last_block_ = block.number;
    last_line_ = block.line;
  }
  void damageFound(const LogFeeder::Damage& damage) override {
    require(damage.block == last_block_);
    require(damage.line >= last_line_ && damage.line <= lines_ + 1);
    require(!damage.what.empty());
  }

 private:
  long lines_;
  long last_block_ = -1;
  long last_line_ = 0;
};

long lineCount(const std::uint8_t* data, std::size_t size) {
  long lines = 0;
  for (std::size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  return lines;
}

void checkScan(const LogFeeder::Scan& scan, long& last_index, long& last_line) {
  require(scan.index == last_index + 1);
  require(scan.line > last_line);
  last_index = scan.index;
  last_line = scan.line;
}

// As the player's engine plays it: read ahead, then for each scan prepare, capture, finish.
void playAsThePlayer(const std::string& path, long lines) {
  RimoLogReader reader(path);
  lumo::CustomConnection connection;
  lumo::DaxCtrl sensor;
  std::vector<std::string> pending;
  LogFeeder feeder(connection, sensor, pending);
  OrderCheck order(lines);
  feeder.setObserver(&order);
  feeder.start(reader);
  long index = -1;
  long line = 0;
  std::vector<long> data;
  while (feeder.readAhead() == LogFeeder::Stop::Scan) {
    require(!pending.empty());
    checkScan(feeder.scan(), index, line);
    long timestamp = 0;
    const int count = feeder.captureScan(data, &timestamp);
    require(count < 0 || static_cast<std::size_t>(count) == data.size());
    require(data.size() <= lumo::kMaxRangeValues);
    require(pending.empty());
  }
  require(pending.empty());
}

// As the tools decode it: every scan to the end of the file.
void decodeAsTheTools(const std::string& path, long lines) {
  LogDecoder log(path);
  OrderCheck order(lines);
  log.setObserver(&order);
  long index = -1;
  long line = 0;
  std::vector<long> data;
  long timestamp = -1;
  while (log.next(data, &timestamp)) {
    checkScan(log.scan(), index, line);
    require(data.size() <= lumo::kMaxRangeValues);
    require(log.scan().count < 0 || static_cast<std::size_t>(log.scan().count) == data.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  int fd = -1;
  const std::string path = rimo_corpus::memoryFile(data, size, fd);
  if (path.empty()) return 0;
  const long lines = lineCount(data, size);
  playAsThePlayer(path, lines);
  decodeAsTheTools(path, lines);
  close(fd);
  return 0;
}
