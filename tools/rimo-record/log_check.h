#pragma once

// What rimo-log check would say of a recorded log: its damaged blocks, found by the
// player's own dispatch and decoding.

#include <optional>
#include <string>

namespace rimo_record {

// The number of damaged blocks of the log at path; nothing when it cannot be read.
std::optional<long> damagedBlocks(const std::string& path);

}  // namespace rimo_record
