#include "cli/baudrate_option.h"

#include <CLI/CLI.hpp>
#include <iterator>
#include <vector>

#include <lumo/protocol/baudrates.h>

namespace rimo_cli {

std::string sensorBaudrates() {
  const std::size_t count = std::size(lumo::kSensorBaudrates);
  std::string list;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) list += i + 1 == count ? " or " : ", ";
    list += std::to_string(lumo::kSensorBaudrates[i]);
  }
  return list;
}

void addBaudrateOption(CLI::App& app, long& rate) {
  // A sensor switched to any other rate (57600) keeps it only until it is switched off,
  // and the next connect, which looks for it at these rates only, would not find it.
  const std::vector<long> rates(std::begin(lumo::kSensorBaudrates),
                                std::end(lumo::kSensorBaudrates));
  app.add_option("--baudrate", rate,
                 "The line rate to run at: " + sensorBaudrates() + " (" +
                     std::to_string(lumo::kDefaultBaudrate) +
                     "); the rate the sensor answers at is found first")
      ->type_name("B")
      ->check(CLI::IsMember(rates));
}

}  // namespace rimo_cli
