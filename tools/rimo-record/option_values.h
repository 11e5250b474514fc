#pragma once

// The values rimo-record's options take, each read in one way and refused with what it
// wants: whole numbers as digits, times as decimal seconds, sizes as bytes with a unit.

#include <cstdint>
#include <string>

#include "status/status.h"

namespace rimo_record {

// Each sets value and gives ok when text is one, else a usage error that says why not ("is
// no ..."), as the command line's message says it after the text.

// Digits, at least `least`: "1000", not "1e3" or "1.5".
rimo_status::Status wholeNumber(const std::string& text, long least, const char* what, long& value);
// Decimal seconds above 0: "90", "1.5".
rimo_status::Status seconds(const std::string& text, double& value);
// A whole number of bytes, or of KiB, MiB or GiB with a unit: "500M", "2G", "64KiB".
rimo_status::Status byteSize(const std::string& text, std::uint64_t& value);

}  // namespace rimo_record
