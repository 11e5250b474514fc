#pragma once

// What is wrong with one block of a log: the judgement the feeder names a damaged block by.
// A scan block is judged from how the handler read it; the blocks no capture reads
// (laser-on answers, acknowledgements, the sensor's other answers) from their own lines,
// with the handler's own tests of a line.

#include <optional>
#include <string>
#include <vector>

#include <lumo/log/log_feeder.h>
#include <lumo/protocol/receive_result.h>

namespace lumo {

using Block = std::vector<std::string>;

struct BlockDamage {
  long line = 0;  // in the block, from 0 (its echo)
  LogFeeder::DamageKind kind = LogFeeder::DamageKind::ChecksumMismatch;
  std::string what;
};

// The block line that holds the handler's line `wire_line` (0 the echo): a recorded line
// reaches the handler as several when it holds a CR or more than 80 characters.
long blockLineOf(const Block& block, int wire_line);

// What the handler's report of a range-data block says is wrong with it. A scan's steps
// must lie within the resolution of the parameters in force, and its recorded time stamp
// be usable; an acknowledgement (a continuous request's echo and status, no scan in it)
// is whole with status 0 and nothing after it.
struct RangeBlock {
  const Block* lines = nullptr;
  const RangeReception* reception = nullptr;
  bool acknowledgement = false;
  int resolution = 0;
  bool timestamp_usable = false;
  // Lines of the block were left unread after the empty line that closed the response (a
  // lone CR at the start of a line makes one): a response of their own would be lost.
  bool unread_lines = false;
};
std::optional<BlockDamage> rangeDamage(const RangeBlock& block);

// A recorded laser-on answer: the echo "BM" and an intact status 00, nothing after them.
std::optional<BlockDamage> laserOnDamage(const Block& block);

// One of the sensor's other answers ("QT", "VV", "TM0".."TM2", "SS" with a rate, "RIMO2.0"),
// whose lines are read by no capture: their shape, and the checksums of their lines; a
// block whose echo answers no request the sensor knows is named too.
std::optional<BlockDamage> otherAnswerDamage(const Block& block);

// A parameter block the controller took or refused (refused: with its reason).
std::optional<BlockDamage> parameterDamage(const Block& block, bool taken,
                                           const std::string& refusal);

}  // namespace lumo
