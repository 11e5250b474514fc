/*
 * Translates termios speed codes to bits per second through one table, which isLineRate searches
 * as well, so the rates it accepts are exactly those lineRate can report.
 */
#include "line_rate.h"

#include <termios.h>

namespace rimo_sim {

namespace {

struct Speed {
  speed_t code;
  long rate;
};

constexpr Speed kSpeeds[] = {
    {B1200, 1200},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
    {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
};

}  // namespace

bool isLineRate(long rate) {
  for (const Speed& speed : kSpeeds) {
    if (speed.rate == rate) return true;
  }
  return false;
}

long lineRate(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return 0;
  const speed_t code = cfgetospeed(&settings);
  for (const Speed& speed : kSpeeds) {
    // A code is not necessarily the rate as a number, hence the lookup.
    if (speed.code == code) return speed.rate;
  }
  return 0;
}

}  // namespace rimo_sim
