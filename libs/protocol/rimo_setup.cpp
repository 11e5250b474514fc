#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <lumo/connection/connection.h>
#include <lumo/protocol/baudrates.h>
#include <lumo/protocol/response_lines.h>
#include <lumo/protocol/rimo_handler.h>
#include "parameter_lines_p.h"
#include "rimo_handler_p.h"

namespace lumo {
namespace {

// What a probe's status says about the sensor at the rate just tried.
constexpr int kNothingCameBack = -1;
constexpr int kSomethingElseCameBack = -2;  // e.g. the scans of a capture still running
constexpr int kOlderProtocol = -14;         // the one-character status E of RIMO 1.1
constexpr int kInTimestampMode = 14;        // status 0E: the probe came during TM mode

constexpr long kSwitchableRates[] = {19200, 38400, 57600, 115200};

constexpr int kSkipTimeout = 100;
// Each rate tried gets this long for its probe and for reading away what came instead of
// the answer. A real sensor needs a second at most, also at 19200 baud with a scan in
// flight; a line that talks on past it has no sensor answering at that rate.
constexpr int kRateMsec = 3000;
// How long the answer to a second "QT" may take to begin once the first was read.
constexpr int kSecondAnswerMsec = 100;

// The rate a sensor is most likely set to is tried first: the requested one when it is a
// rate the sensor starts with, else the factory default 115200.
std::vector<long> candidateRates(long requested) {
  std::vector<long> rates = {kDefaultBaudrate};
  for (long rate : kSensorBaudrates) {
    if (rate != kDefaultBaudrate) rates.push_back(rate);
  }
  const auto at = std::find(rates.begin() + 1, rates.end(), requested);
  if (at != rates.end()) std::iter_swap(rates.begin(), at);
  return rates;
}

bool isSwitchable(long rate) {
  for (long switchable : kSwitchableRates) {
    if (rate == switchable) return true;
  }
  return false;
}

// Whether the response that comes next is an answer to "QT": its echo, and a line end.
bool quitAnswerNext(Connection& connection) {
  char head[3];
  return peek(connection, head, 3, kSecondAnswerMsec) == 3 && head[0] == 'Q' && head[1] == 'T' &&
         isEndOfLine(head[2]);
}
}  // namespace

bool RimoHandler::connect(const char* device, long baudrate) {
  pImpl& self = *pimpl_;
  Connection* connection = self.connection_;
  if (connection == nullptr) {
    self.error_message_ = "no connection.";
    return false;
  }
  if (!connection->connect(device, baudrate)) {
    self.error_message_ = connection->what();
    return false;
  }

  bool found = false;
  for (long rate : candidateRates(baudrate)) {
    if (!connection->setBaudrate(rate)) {
      self.error_message_ = connection->what();
      return false;
    }
    BoundedConnection line(*connection, kRateMsec);
    dropUnrequested(line);
    int status = 0;
    if (self.exchange(line, status, "QT\r", kAcceptZero, nullptr)) {
      self.laser_state_ = kLaserOff;
      found = true;
    } else if (status == kNothingCameBack) {
      self.error_message_ = "baudrate is not detected.";
    } else if (status == kSomethingElseCameBack) {
      // The probe stops a running stream; what was already on its way is thrown away.
      skip(line, kSkipTimeout, 0);
      found = !line.expired();
      if (!found) self.error_message_ = "baudrate is not detected.";
    } else if (status == kOlderProtocol) {
      if (!transact(status, "RIMO2.0\r", kAcceptZero)) {
        self.error_message_ = "RIMO1.1 protocol is not supported. Please update DAX firmware.";
        return false;
      }
      found = true;
    } else if (status == kInTimestampMode) {
      found = transact(status, "TM2\r", kAcceptZero);
    }
    if (found) break;
  }
  if (!found) return false;
  // However the probe was answered, a live sensor has its laser off now: "QT" switched it
  // off (also when other bytes came before its answer), time-stamp mode keeps it off, and
  // a sensor just brought to RIMO 2.0 starts with it off. Left as it was, an "on" from
  // before would keep every later scan request from switching it on again. The in-memory
  // connection has no sensor behind it: there the state follows the answers alone.
  if (isLive(*connection)) self.laser_state_ = kLaserOff;

  if (connection->baudrate() == baudrate) return true;
  if (!isSwitchable(baudrate)) {
    self.error_message_ = "SS command fail.";
    return false;
  }
  // Six digits hold every switchable rate, so "SS%06ld\r" always fits its 10 bytes.
  char command[10];
  std::snprintf(command, sizeof command, "SS%06ld\r", baudrate);
  int status = 0;
  if (!transact(status, command, kAcceptZero)) {
    self.error_message_ = "SS command fail.";
    return false;
  }
  if (!connection->setBaudrate(baudrate)) {
    self.error_message_ = "Baudrate change fail.";
    return false;
  }
  return true;
}

bool RimoHandler::loadParameter(SensorParameter& parameter) {
  pImpl& self = *pimpl_;
  std::vector<std::string> lines;
  int status = 0;
  if (!transact(status, "PP\r", kAcceptZero, &lines)) {
    self.error_message_ = "PP fail.";
    return false;
  }
  bool complete = lines.size() == kParameterLines;
  for (const std::string& line : lines) complete = complete && line.size() >= kParameterValueAt;
  if (!complete) {
    self.error_message_ = "Invalid PP response.";
    return false;
  }
  // Lines are taken by position; the keys are not compared and their checksums not checked
  // (firstDamagedParameterLine does). A value that is no number is damage the sensor never
  // sends: "DMAX:s000" read as far as its digits would give no distance at all.
  SensorParameter read;
  int* const numbers[kParameterLines - 1] = {
      &read.distanceMin, &read.distanceMax, &read.areaResolution, &read.areaMin,
      &read.areaMax,     &read.areaFront,   &read.scanRpm};
  for (int i = 1; i < kParameterLines; ++i) {
    if (!parameterNumber(lines[i], *numbers[i - 1])) {
      self.error_message_ =
          std::string("Invalid PP response: ") + kParameterKeys[i] + " is no number.";
      return false;
    }
  }
  read.model = modelText(lines[0]);
  parameter = read;
  return true;
}

bool RimoHandler::versionLines(std::vector<std::string>& lines) {
  int status = 0;
  return transact(status, "VV\r", kAcceptZero, &lines);
}

bool RimoHandler::setLaserOutput(bool on, bool force) {
  pImpl& self = *pimpl_;
  if (!force && self.laser_state_ == (on ? kLaserOn : kLaserOff)) return true;
  if (self.connection_ == nullptr) {
    self.error_message_ = "no connection.";
    return false;
  }
  int status = 0;
  if (on) {
    if (!transact(status, "BM\r", kAcceptZero)) {
      self.error_message_ = "BM fail.";
      return false;
    }
    self.laser_state_ = kLaserOn;
    return true;
  }

  // "QT" also ends a continuous capture. While one runs, its thread reads the answer among
  // the scans, so this side only sends. Otherwise the command goes out a second time in
  // an exchange of its own. A sensor answers both: the exchange reads the first answer,
  // and the second is dropped here, or every later exchange would read the answer before
  // its own. Only a "QT" answer is dropped: on the in-memory connection the next answer
  // may be one the caller queued for its next request.
  if (self.more_scans_) {
    send("QT\r", 3);
    return true;
  }
  BoundedConnection line(*self.connection_, kExchangeMsec);
  dropUnrequested(line);
  line.send("QT\r", 3);
  const bool accepted = self.exchange(line, status, "QT\r", kAcceptZero, nullptr);
  if (status != -1 && quitAnswerNext(line)) discardResponse(line);
  if (!accepted) return false;
  self.laser_state_ = kLaserOff;
  return true;
}

bool RimoHandler::sensorTimestamp(long& time) {
  pImpl& self = *pimpl_;
  std::vector<std::string> lines;
  int status = 0;
  if (!transact(status, "TM1\r", kAcceptZero, &lines)) {
    self.error_message_ = "TM1 fail.";
    return false;
  }
  // Four encoded characters and a checksum, which is not checked.
  if (lines.size() != 1 || lines[0].size() != 5) {
    self.error_message_ = "response mismatch.";
    return false;
  }
  time = timestampOfLine(lines[0].c_str(), static_cast<int>(lines[0].size()));
  return true;
}

bool RimoHandler::setTimestampMode(bool on) {
  pImpl& self = *pimpl_;
  int status = 0;
  if (!transact(status, on ? "TM0\r" : "TM2\r", kAcceptZero)) {
    // Entering the mode fails under the name of the read it prepares.
    self.error_message_ = on ? "TM1 fail." : "TM2 fail.";
    return false;
  }
  // Time-stamp mode leaves the laser off.
  if (on) self.laser_state_ = kLaserOff;
  return true;
}

void discardResponse(Connection& connection) {
  char line[kLineSize];
  while (readline(connection, line, sizeof line, kLineTimeout) > 0) {
  }
}

}  // namespace lumo
