#pragma once

// The lines of a "PP" response, as the handler reads them and a log records them: the echo
// "PP", a status line, then eight parameter lines "KEY:value;c" in a fixed order (MODL,
// DMIN, DMAX, ARES, AMIN, AMAX, AFRT, SCAN), c the checksum character of "KEY:value".

#include <string>
#include <vector>

namespace lumo {

// The first line of a "PP" response (0 is its echo) that is damaged, -1 when none is: a
// status line that is not two characters and their checksum, or a parameter line without
// its semicolon and checksum, whose checksum fails, or with a character outside the code
// (0x30 to 0x6F; the model's text is free). loadParameter does not look: it takes the
// values of such a block as they are, as long as they are numbers.
int firstDamagedParameterLine(const std::vector<std::string>& response);

}  // namespace lumo
