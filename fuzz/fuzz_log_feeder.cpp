// Arbitrary bytes as a log file, played through the block dispatch the player's engine and
// the log tools share: twice, once as the player plays it (stopping at an empty block, as a
// press of "Next Data" after each scan would) and once as the tools decode it (to the end
// of the file). Checks what must hold for any log: every call returns, every scan's count is
// what the capture put into its data and within what a response can carry, scans and blocks
// come in order at lines inside the file, and every damaged block is reported at a line of
// its own block.
//
// And what a check of a log promises: when the tools name no damage in a log, a change of
// any one of its bytes either leaves every scan decoding as before or is named. The one
// change that cannot be seen is a digit of an echo changed into another digit (the echo
// has no checksum; when the count of values it asks for stays, nothing tells). The bytes
// changed are picked from a hash of the input, a few per input.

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

// What the tools decode of one scan: its readings and time stamps, and the parameters in
// force for it (the model's text aside, which bears on no reading).
struct DecodedScan {
  std::vector<long> data;
  long timestamp = -1;
  int count = 0;
  bool timestamp_usable = false;
  long recorded_timestamp = 0;
  std::vector<int> parameter;

  bool operator==(const DecodedScan& other) const {
    return data == other.data && timestamp == other.timestamp && count == other.count &&
           timestamp_usable == other.timestamp_usable &&
           recorded_timestamp == other.recorded_timestamp && parameter == other.parameter;
  }
};

struct Decoded {
  std::vector<DecodedScan> scans;
  bool damage_named = false;
};

// Counts the damage named.
class DamageCount : public OrderCheck {
 public:
  using OrderCheck::OrderCheck;
  void damageFound(const LogFeeder::Damage& damage) override {
    OrderCheck::damageFound(damage);
    ++named_;
  }
  long named() const { return named_; }

 private:
  long named_ = 0;
};

DecodedScan decodedScan(const LogFeeder::Scan& scan, std::vector<long>& data, long timestamp) {
  const lumo::SensorParameter& p = scan.parameter;
  DecodedScan decoded;
  decoded.data.swap(data);
  decoded.timestamp = timestamp;
  decoded.count = scan.count;
  decoded.timestamp_usable = scan.timestamp_usable;
  decoded.recorded_timestamp = scan.timestamp;
  decoded.parameter = {p.distanceMin, p.distanceMax, p.areaResolution, p.areaMin,
                       p.areaMax,     p.areaFront,   p.scanRpm};
  return decoded;
}

// As the tools decode it: every scan to the end of the file.
Decoded decodeAsTheTools(const std::string& path, long lines) {
  LogDecoder log(path);
  DamageCount order(lines);
  log.setObserver(&order);
  long index = -1;
  long line = 0;
  std::vector<long> data;
  long timestamp = -1;
  Decoded decoded;
  while (log.next(data, &timestamp)) {
    checkScan(log.scan(), index, line);
    require(data.size() <= lumo::kMaxRangeValues);
    require(log.scan().count < 0 || static_cast<std::size_t>(log.scan().count) == data.size());
    decoded.scans.push_back(decodedScan(log.scan(), data, timestamp));
    timestamp = -1;
  }
  decoded.damage_named = order.named() > 0;
  return decoded;
}

// A change of bytes that no check can see: in the first line of a block, its echo, a
// digit that became another digit.
bool isEchoDigitChange(const std::string& log, std::size_t at, char before) {
  const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  if (!digit(before) || !digit(log[at])) return false;
  const std::size_t start = log.rfind('\n', at == 0 ? 0 : at - 1);
  if (start == std::string::npos || at == 0) return true;  // the file's first line
  // The line before ends at `start`; it is empty (LF or CR LF alone) or the file's start.
  if (start == 0) return true;
  const std::size_t before_end = log[start - 1] == '\r' ? start - 1 : start;
  return before_end == 0 || log[before_end - 1] == '\n';
}

std::uint64_t mixed(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::uint64_t hashOf(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3ULL;
  return hash;
}

// Changes bytes of a log in which the tools named no damage, one at a time: each change
// decodes as the log did, or damage is named.
void checkChangedBytes(const std::uint8_t* data, std::size_t size, const Decoded& intact) {
  const int changes = size <= 4096 ? 8 : 1;
  const std::uint64_t hash = hashOf(data, size);
  std::string log(reinterpret_cast<const char*>(data), size);
  for (int k = 0; k < changes; ++k) {
    const std::uint64_t pick = mixed(hash + static_cast<std::uint64_t>(k));
    const std::size_t at = pick % size;
    const char before = log[at];
    log[at] = static_cast<char>(before ^ static_cast<char>(1 + (pick >> 32) % 255));
    int fd = -1;
    const std::string path =
        rimo_corpus::memoryFile(reinterpret_cast<const std::uint8_t*>(log.data()), size, fd);
    if (!path.empty()) {
      const Decoded changed = decodeAsTheTools(
          path, lineCount(reinterpret_cast<const std::uint8_t*>(log.data()), size));
      close(fd);
      require(changed.damage_named || changed.scans == intact.scans ||
              isEchoDigitChange(log, at, before));
    }
    log[at] = before;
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
  const Decoded decoded = decodeAsTheTools(path, lines);
  close(fd);
  if (!decoded.damage_named && size > 0) checkChangedBytes(data, size, decoded);
  return 0;
}
