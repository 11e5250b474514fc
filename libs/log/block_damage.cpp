#include "block_damage_p.h"

#include <algorithm>

#include <lumo/protocol/encoding.h>
#include <lumo/protocol/parameter_response.h>
#include <lumo/protocol/response_lines.h>

namespace lumo {
namespace {

using Kind = LogFeeder::DamageKind;

// The handler reads a response line into 80 characters; a longer one goes on as the next.
constexpr std::size_t kWireLineLength = 80;

BlockDamage damage(long line, Kind kind, std::string what) {
  return BlockDamage{line, kind, std::move(what)};
}

// A line that fails only for a character outside the code says so: its checksum holds.
std::string checksumText(bool outside_code) {
  return outside_code ? "checksum mismatch: a character outside the code" : "checksum mismatch";
}

std::string checksumText(const std::string& line) {
  const int covered = static_cast<int>(line.size()) - 1;
  return checksumText(covered >= 0 && checkSum(line.data(), covered, line.back()));
}

std::string valueCount(const RangeReception& reception) {
  return std::to_string(reception.values) + " of " + std::to_string(reception.expected_values) +
         " values";
}

bool isIntact(const std::string& line) {
  return isIntactLine(line.data(), static_cast<int>(line.size()));
}

// A status line that no capture reads: two characters and their checksum.
std::optional<BlockDamage> statusLineDamage(const Block& block) {
  if (block.size() < 2) return damage(0, Kind::Truncated, "truncated response: no status line");
  const std::string& status = block[1];
  if (!isIntact(status)) {
    return damage(1, Kind::ChecksumMismatch, checksumText(status));
  }
  if (status.size() != 3) return damage(1, Kind::ErrorStatus, "invalid status line");
  return std::nullopt;
}

// A version line: a key, a colon, free text, a semicolon and the checksum of what stands
// before the semicolon.
bool isKeyLine(const std::string& line) {
  return line.size() >= 3 && line[line.size() - 2] == ';' &&
         checkSum(line.data(), static_cast<int>(line.size()) - 2, line.back());
}

std::optional<BlockDamage> linesAfter(const Block& block, std::size_t complete) {
  if (block.size() <= complete) return std::nullopt;
  return damage(static_cast<long>(complete), Kind::ExtraLines, "lines after a complete response");
}

// The echoes of the sensor's other answers: "QT", "VV", "TM0".."TM2", "SS" with a rate and
// "RIMO2.0".
bool isOtherAnswer(const std::string& echo) {
  for (const char* request : {"QT", "VV", "TM", "SS", "RIMO2.0"}) {
    if (beginsWith(echo, request)) return true;
  }
  return false;
}

// The first thing wrong with a range-data block's echo, before any of its lines: echoed
// fields carry no checksum, so a flipped bit can make the grouping 0 (no value kept at
// all) or ask for steps that no turn of the sensor has.
std::optional<BlockDamage> echoDamage(const RangeBlock& block) {
  const RangeReception& r = *block.reception;
  if (r.unknown_echo || r.invalid_echo) return damage(0, Kind::InvalidEcho, "invalid echo");
  if (r.garbled_fields) return damage(0, Kind::InvalidEcho, "invalid echo: a field is no number");
  if (r.group == 0) return damage(0, Kind::InvalidEcho, "invalid echo: grouping 0");
  const int last = std::max(r.first_step, r.last_step);
  if (!block.acknowledgement && last >= block.resolution) {
    return damage(0, Kind::InvalidEcho,
                  "invalid echo: step " + std::to_string(last) + " beyond a turn of " +
                      std::to_string(block.resolution) + " steps");
  }
  return std::nullopt;
}

// The handler read the response to its closing empty line, inside the block.
BlockDamage linesAfterTheEnd(const RangeBlock& block) {
  return damage(blockLineOf(*block.lines, block.reception->lines), Kind::ExtraLines,
                "lines after a complete response");
}

// An acknowledgement is its echo and status 0; status 99 is a scan cut after its status.
std::optional<BlockDamage> acknowledgementDamage(const RangeBlock& block) {
  const RangeReception& r = *block.reception;
  if (r.status == 0) {
    if (r.lines <= 2 && !block.unread_lines) return std::nullopt;
    return damage(blockLineOf(*block.lines, 2), Kind::ExtraLines, "lines after an acknowledgement");
  }
  if (r.status == 99) return damage(0, Kind::Truncated, "truncated response: no time-stamp line");
  return damage(blockLineOf(*block.lines, 1), Kind::ErrorStatus,
                "error status " + std::to_string(r.status));
}

}  // namespace

long blockLineOf(const Block& block, int wire_line) {
  long seen = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    const std::string& line = block[i];
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = std::min(line.find('\r', start), line.size());
      const std::size_t length = end - start;
      seen += length == 0 ? 1 : static_cast<long>((length + kWireLineLength - 1) / kWireLineLength);
      if (end == line.size()) break;
      start = end + 1;
    }
    if (wire_line < seen) return static_cast<long>(i);
  }
  return static_cast<long>(block.size()) - 1;
}

std::optional<BlockDamage> rangeDamage(const RangeBlock& block) {
  const RangeReception& r = *block.reception;
  const Block& lines = *block.lines;
  if (auto echo = echoDamage(block)) return echo;
  if (r.checksum_line >= 0) {
    return damage(blockLineOf(lines, r.checksum_line), Kind::ChecksumMismatch,
                  checksumText(r.outside_code));
  }
  if (r.lines < 2) return damage(0, Kind::Truncated, "truncated response: no status line");
  if (r.status < 0) return damage(blockLineOf(lines, 1), Kind::ErrorStatus, "invalid status line");
  if (block.acknowledgement) return acknowledgementDamage(block);
  // A status 0 to a continuous request acknowledges it: a scan after it in the same block
  // is no scan (a lost empty line joined them), and nothing shows of it.
  if (r.result == MxAcknowledge) {
    return damage(blockLineOf(lines, 2), Kind::ExtraLines, "lines after an acknowledgement");
  }
  if (r.status != 0 && r.status != 99) {
    return damage(blockLineOf(lines, 1), Kind::ErrorStatus,
                  "error status " + std::to_string(r.status));
  }
  if (!r.has_timestamp) return damage(0, Kind::Truncated, "truncated response: no time-stamp line");
  if (!block.timestamp_usable) {
    return damage(blockLineOf(lines, 2), Kind::DamagedTimestamp, "damaged time stamp");
  }
  if (r.values < r.expected_values) {
    return damage(0, Kind::Truncated, "truncated response: " + valueCount(r));
  }
  if (r.values > r.expected_values || r.partial > 0) {
    // Characters left over after every value asked for make it longer, not shorter.
    const std::string rest = r.partial == 0
                                 ? std::string()
                                 : " and " + std::to_string(r.partial) +
                                       (r.partial == 1 ? " character" : " characters") + " more";
    return damage(0, Kind::ExtraValues, "response longer than its echo: " + valueCount(r) + rest);
  }
  if (block.unread_lines) return linesAfterTheEnd(block);
  return std::nullopt;
}

std::optional<BlockDamage> laserOnDamage(const Block& block) {
  if (block.front() != "BM") return damage(0, Kind::InvalidEcho, "invalid echo");
  if (auto status = statusLineDamage(block)) return status;
  if (block[1].compare(0, 2, "00") != 0) {
    return damage(1, Kind::ErrorStatus, "error status " + block[1].substr(0, 2));
  }
  return linesAfter(block, 2);
}

std::optional<BlockDamage> otherAnswerDamage(const Block& block) {
  const std::string& echo = block.front();
  if (!isOtherAnswer(echo)) return damage(0, Kind::InvalidEcho, "unknown response");
  if (auto status = statusLineDamage(block)) return status;
  // The version lines are key lines; the time-stamp read ("TM1") answers with one time
  // line; every other answer ends with its status. A line beyond them is most likely a
  // response whose empty line was lost, and none of its scans would show.
  if (beginsWith(echo, "VV")) {
    for (std::size_t i = 2; i < block.size(); ++i) {
      if (!isKeyLine(block[i]))
        return damage(static_cast<long>(i), Kind::ChecksumMismatch, "checksum mismatch");
    }
    return std::nullopt;
  }
  if (beginsWith(echo, "TM") && block.size() > 2) {
    if (!isIntact(block[2])) {
      return damage(2, Kind::ChecksumMismatch, checksumText(block[2]));
    }
    return linesAfter(block, 3);
  }
  return linesAfter(block, 2);
}

std::optional<BlockDamage> parameterDamage(const Block& block, bool taken,
                                           const std::string& refusal) {
  const int damaged = firstDamagedParameterLine(block);
  if (!taken) {
    // Named at the line that is damaged, when one is: a flipped bit in a value that makes
    // it no number also fails the line's own tests.
    return damage(std::max(damaged, 0), Kind::BadParameters,
                  "parameter response rejected: " + refusal);
  }
  // The controller reads the values without looking, so a flipped bit in a recorded limit
  // would otherwise go by unnoticed.
  if (damaged >= 0) {
    return damage(damaged, Kind::ChecksumMismatch,
                  "checksum mismatch: the parameters were taken as recorded");
  }
  return std::nullopt;
}

}  // namespace lumo
