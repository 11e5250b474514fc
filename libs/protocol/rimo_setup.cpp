#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "connection/connection.h"
#include "protocol/encoding.h"
#include "protocol/rimo_handler.h"
#include "rimo_handler_p.h"

namespace lumo {
namespace {

constexpr int kLaserOn = 1;
constexpr int kLaserOff = 2;

// What a probe's status says about the sensor at the rate just tried.
constexpr int kNothingCameBack = -1;
constexpr int kSomethingElseCameBack = -2;  // e.g. the scans of a capture still running
constexpr int kOlderProtocol = -14;         // the one-character status E of RIMO 1.1
constexpr int kInTimestampMode = 14;        // status 0E: the probe came during TM mode

constexpr long kSwitchableRates[] = {19200, 38400, 57600, 115200};

constexpr int kSkipTimeout = 100;

constexpr int kParameterLines = 8;
constexpr int kParameterValueAt = 5;  // after the key and its colon, "DMIN:"

// The rate a sensor is most likely set to is tried first: the requested one when it is a
// rate the sensor starts with, else the factory default 115200.
std::vector<long> candidateRates(long requested) {
  std::vector<long> rates = {115200, 19200, 38400};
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

// The decimal number that opens a parameter's value ("20;4" gives 20). A value the sensor
// garbles reads as far as its digits go and stays inside the field's range.
int parameterValue(const std::string& line) {
  const long value = std::strtol(line.c_str() + kParameterValueAt, nullptr, 10);
  if (value < INT_MIN) return INT_MIN;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

// The model line ends with the semicolon and the checksum of the text before them.
std::string modelText(const std::string& line) {
  std::string model = line.substr(kParameterValueAt);
  if (line.size() > kParameterValueAt + 2) model.resize(model.size() - 2);
  return model;
}

// Reads one response through its closing empty line (or until the line falls silent)
// and throws it away.
void discardResponse(Connection& connection) {
  char line[81];
  while (readline(connection, line, sizeof line, 100) > 0) {
  }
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
    int status = 0;
    if (transact(status, "QT\r", kAcceptZero)) {
      self.laser_state_ = kLaserOff;
      found = true;
    } else if (status == kNothingCameBack) {
      self.error_message_ = "baudrate is not detected.";
    } else if (status == kSomethingElseCameBack) {
      // The probe stops a running stream; what was already on its way is thrown away.
      skip(*connection, kSkipTimeout, 0);
      found = true;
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
  // Lines are taken by position; the keys are not compared and their checksums not checked.
  parameter.model = modelText(lines[0]);
  parameter.distanceMin = parameterValue(lines[1]);
  parameter.distanceMax = parameterValue(lines[2]);
  parameter.areaResolution = parameterValue(lines[3]);
  parameter.areaMin = parameterValue(lines[4]);
  parameter.areaMax = parameterValue(lines[5]);
  parameter.areaFront = parameterValue(lines[6]);
  parameter.scanRpm = parameterValue(lines[7]);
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
  // its own.
  send("QT\r", 3);
  if (self.more_scans_) return true;
  const bool accepted = transact(status, "QT\r", kAcceptZero);
  if (status != -1) discardResponse(*self.connection_);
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
  time = decode(lines[0].c_str(), 4);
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

}  // namespace lumo
