#pragma once

// The line rate of the programs that run a sensor (rimo-record, rimo-live, rimo-ros): one
// of the rates a sensor is found at (lumo::kSensorBaudrates), so that the next connect
// finds it again, named in their help and messages from that list.

#include <string>

namespace CLI {
class App;
}  // namespace CLI

namespace rimo_cli {

// The rates a sensor is found at, as a sentence names them: "19200, 38400 or 115200".
std::string sensorBaudrates();

// --baudrate B into rate, which holds lumo::kDefaultBaudrate unless the option is given:
// "The line rate to run at: 19200, 38400 or 115200 (115200); ...", any other rate refused.
void addBaudrateOption(CLI::App& app, long& rate);

}  // namespace rimo_cli
