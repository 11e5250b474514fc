#pragma once

// Who else holds a serial port, for the message that refuses it. Not installed; one
// implementation per platform, chosen by the build.

#include <string>

namespace lumo {

// The program that holds the device at path, as "rimo-record (process 1234)": the one that
// has it locked, else one that has it open (among the processes this one may look into;
// this one too, so the caller closes its own descriptor first). Empty when none is found.
std::string portHolder(const char* path);

}  // namespace lumo
