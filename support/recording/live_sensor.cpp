#include "recording/live_sensor.h"

#include <filesystem>
#include <system_error>

#include <lumo/connection/serial_ctrl.h>
#include "recording/response_tap.h"

namespace rimo_recording {
namespace {

// The device a name stands for: a link (a udev name such as /dev/serial/by-id/usb-...) is
// followed afresh at every connect, to wherever the sensor is now, and the serial connection,
// which takes device paths of a few dozen characters only, gets the device itself.
std::string deviceOf(const std::string& name) {
  std::error_code error;
  if (name.find('/') == std::string::npos || !std::filesystem::is_symlink(name, error)) {
    return name;
  }
  const std::filesystem::path device = std::filesystem::canonical(name, error);
  return error ? name : device.string();
}

}  // namespace

// In this order: the controller goes first, because stopping a stream it still runs takes
// the tap, the recorder and the port.
struct LiveSensor::pImpl {
  lumo::SerialCtrl serial_;
  LogRecorder recorder_;
  ResponseTap tap_{serial_, recorder_};
  lumo::DaxCtrl sensor_;
  bool connected_ = false;
  Failure failure_ = Failure::None;

  pImpl() {
    serial_.reportOpenFailures(false);
    sensor_.setConnection(&tap_);
  }

  Failure failureOf(long responses_before) const {
    if (!serial_.isConnected()) return Failure::Device;
    if (recorder_.responsesReceived() != responses_before) return Failure::Sensor;
    return tap_.bytesReceived() > 0 ? Failure::Noise : Failure::Silent;
  }
};

LiveSensor::LiveSensor() : pimpl_(std::make_unique<pImpl>()) {}

LiveSensor::~LiveSensor() { end(); }

bool LiveSensor::connect(const std::string& device, long baudrate) {
  pImpl& self = *pimpl_;
  end();
  self.recorder_.noteSilenceStart();
  const long responses_before = self.recorder_.responsesReceived();
  self.connected_ = self.sensor_.connect(deviceOf(device).c_str(), baudrate);
  self.failure_ = self.connected_ ? Failure::None : self.failureOf(responses_before);
  return self.connected_;
}

const char* LiveSensor::what() const { return pimpl_->sensor_.what(); }

LiveSensor::Failure LiveSensor::failure() const { return pimpl_->failure_; }

std::uint64_t LiveSensor::bytesReceived() const { return pimpl_->tap_.bytesReceived(); }

long LiveSensor::msecSinceLastByte() const { return pimpl_->tap_.msecSinceLastByte(); }

lumo::DaxCtrl& LiveSensor::sensor() { return pimpl_->sensor_; }

LogRecorder& LiveSensor::recorder() { return pimpl_->recorder_; }

bool LiveSensor::silentFor(long msec) const {
  return pimpl_->recorder_.msecSinceLastResponse() >= msec;
}

std::optional<std::string> LiveSensor::lineProblem() const {
  // After a connect that succeeded, a hang-up is the only failure the line can have.
  if (!pimpl_->serial_.hungUp()) return std::nullopt;
  return std::string(pimpl_->serial_.what());
}

void LiveSensor::quiet() {
  pImpl& self = *pimpl_;
  if (!self.connected_) return;
  // The stop of a stream sends "QT", which switches the laser off with it.
  if (self.sensor_.captureMode() == lumo::kSingleShotCapture) {
    self.sensor_.setLaserOutput(false);
  } else {
    self.sensor_.stopCapture();
  }
}

void LiveSensor::end() {
  pImpl& self = *pimpl_;
  lumo::DaxCtrl& sensor = self.sensor_;
  // A stream is stopped by the disconnect, which switches the laser off with it; a sensor
  // in single shots is told to. A port whose connect failed is closed all the same.
  if (self.connected_ && sensor.captureMode() == 0) sensor.setLaserOutput(false);
  self.connected_ = false;
  sensor.disconnect();
}

}  // namespace rimo_recording
