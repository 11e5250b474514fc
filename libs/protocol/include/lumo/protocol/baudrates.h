#pragma once

namespace lumo {

// The line rates RimoHandler::connect finds a sensor at, in increasing order: the factory
// default and the rates a sensor keeps across a restart. A sensor switched to any other
// rate keeps it only until it is switched off, so a program that runs a sensor at a rate
// of its own choosing picks one of these, or the next connect would not find the sensor.
inline constexpr long kSensorBaudrates[] = {19200, 38400, 115200};
// The rate a sensor starts at from the factory, tried first.
inline constexpr long kDefaultBaudrate = 115200;

}  // namespace lumo
