#include <lumo/sensor/dax_ctrl.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <lumo/connection/connection.h>
#include <lumo/protocol/receive_result.h>
#include <lumo/sensor/scan_geometry.h>
#include <lumo/system/ticks.h>
#include "dax_ctrl_p.h"

namespace lumo {
namespace {

constexpr char kLaserOffRequest[] = "QT\r";

// What the controller assumes until the sensor has told it: only the scan speed is known.
SensorParameter defaultParameter() {
  SensorParameter parameter;
  parameter.scanRpm = 600;
  return parameter;
}

// Why no sensor sends these parameters, or "" when one may: every scan decoded with them
// would show nothing or nonsense (no direction without a resolution, no reading kept
// between limits that cross, steps beyond a turn).
std::string implausibility(const SensorParameter& p) {
  const auto named = [](const char* key, int value) { return key + (" " + std::to_string(value)); };
  const std::pair<const char*, int> counts[] = {{"DMIN", p.distanceMin}, {"DMAX", p.distanceMax},
                                                {"AMIN", p.areaMin},     {"AMAX", p.areaMax},
                                                {"AFRT", p.areaFront},   {"SCAN", p.scanRpm}};
  for (const auto& count : counts) {
    if (count.second < 0) return named(count.first, count.second) + " is negative";
  }
  if (p.areaResolution <= 0) return named("ARES", p.areaResolution) + " steps in a turn";
  if (p.distanceMin >= p.distanceMax) {
    return named("DMIN", p.distanceMin) + " not below " + named("DMAX", p.distanceMax);
  }
  if (p.areaMin > p.areaMax)
    return named("AMIN", p.areaMin) + " beyond " + named("AMAX", p.areaMax);
  // Steps count from 0 within one turn of ARES steps.
  if (p.areaMax >= p.areaResolution) {
    return named("AMAX", p.areaMax) + " beyond the resolution " + named("ARES", p.areaResolution);
  }
  if (p.areaFront >= p.areaResolution) {
    return named("AFRT", p.areaFront) + " beyond the resolution " + named("ARES", p.areaResolution);
  }
  return "";
}

}  // namespace

void ParameterInForce::store(const SensorParameter& parameter) {
  model_ = parameter.model;
  distance_min_ = parameter.distanceMin;
  distance_max_ = parameter.distanceMax;
  area_resolution_ = parameter.areaResolution;
  area_min_ = parameter.areaMin;
  area_max_ = parameter.areaMax;
  area_front_ = parameter.areaFront;
  scan_rpm_ = parameter.scanRpm;
}

SensorParameter ParameterInForce::load() const {
  SensorParameter parameter;
  parameter.model = model_;
  parameter.distanceMin = distance_min_;
  parameter.distanceMax = distance_max_;
  parameter.areaResolution = area_resolution_;
  parameter.areaMin = area_min_;
  parameter.areaMax = area_max_;
  parameter.areaFront = area_front_;
  parameter.scanRpm = scan_rpm_;
  return parameter;
}

DaxCtrl::pImpl::pImpl() : parameter_(defaultParameter()) {}

// The owned serial connection goes first, before the scans, the lock and the thread.
DaxCtrl::pImpl::~pImpl() { serial_connection_.reset(); }

void DaxCtrl::pImpl::stopStream() {
  bool quit_sent = false;
  if (capture_thread_.isRunning()) {
    {
      LockGuard guard(buffer_lock_);
      stop_requested_ = true;
      quit_sent = stream_requested_;
      // Only sent: the thread reads the answer as the end of its stream. Going through
      // the handler would consult its cached state, which still says "off" until the
      // stream's echo is read (so nothing would go out and the wait below would not end),
      // and would read the answer itself when it believes no stream runs (after the last
      // scan of a counted capture), racing the capture thread for the same bytes.
      if (quit_sent) {
        handler_.send(kLaserOffRequest, static_cast<int>(sizeof kLaserOffRequest) - 1);
      }
    }
    capture_thread_.wait();
  }
  // The thread reads a stream up to the echo of "QT", which clears the handler's stream
  // flag. A stream it gave up on (silence, a "QT" lost) leaves the flag set; a lost "QT" is
  // sent again.
  if (handler_.moreScans()) {
    readAwayStream(quit_sent && !quit_lost_);
  } else if (!quit_sent) {
    handler_.setLaserOutput(false, false);
  }
}

void DaxCtrl::pImpl::readAwayStream(bool quit_sent) {
  if (handler_.connection() == nullptr) return;
  if (!quit_sent) handler_.send(kLaserOffRequest, static_cast<int>(sizeof kLaserOffRequest) - 1);
  // The capture thread has ended: nothing else uses the handler meanwhile.
  handler_.readAwayStream();
}

void DaxCtrl::pImpl::stopCapture() {
  if (capture_mode_ != kSingleShotCapture) {
    stopStream();
  } else if (capture_thread_.isRunning()) {
    capture_thread_.wait();  // not reached: leaving the continuous mode stops the thread
  }
  LockGuard guard(buffer_lock_);
  takeCaptureThreadError();
}

bool DaxCtrl::pImpl::mayTalkToSensor() {
  if (handler_.connection() == nullptr) {
    error_message_.set("no connection.");  // the handler's own text for the same state
    return false;
  }
  if (capture_thread_.isRunning()) {
    error_message_.set("capture thread is running.");
    return false;
  }
  return true;
}

bool DaxCtrl::pImpl::refuseImplausible(const SensorParameter& parameter) {
  const std::string why = implausibility(parameter);
  if (why.empty()) return false;
  error_message_.set("implausible parameters: " + why + ".");
  return true;
}

void DaxCtrl::pImpl::setParameter(const SensorParameter& parameter) {
  parameter_.store(parameter);
  begin_index_ = parameter.areaMin;
  end_index_ = parameter.areaMax;
}

DaxCtrl::DaxCtrl() : pimpl_(std::make_unique<pImpl>()) {}

// A running capture thread uses the state that is about to go: its stream is stopped and
// the thread waited for first.
DaxCtrl::~DaxCtrl() {
  if (pimpl_->capture_thread_.isRunning()) pimpl_->stopStream();
}

const char* DaxCtrl::what() const {
  CallGuard guard(pimpl_->call_lock_);
  return pimpl_->error_message_.get();
}

bool DaxCtrl::connect(const char* device, long baudrate) {
  pImpl& self = *pimpl_;
  CallGuard guard(self.call_lock_);
  self.stopCapture();
  if (self.connection_ != nullptr) {
    self.connection_->disconnect();
  } else {
    if (!self.serial_connection_) self.serial_connection_ = std::make_unique<SerialCtrl>();
    self.connection_ = self.serial_connection_.get();
  }
  self.handler_.setConnection(self.connection_);
  if (!self.handler_.connect(device, baudrate)) {
    self.error_message_.set(self.handler_.what());
    return false;
  }
  SensorParameter parameter = defaultParameter();
  if (!self.handler_.loadParameter(parameter)) {
    self.error_message_.set(self.handler_.what());
    return false;
  }
  if (self.refuseImplausible(parameter)) return false;
  self.setParameter(parameter);
  return true;
}

void DaxCtrl::setConnection(Connection* connection) {
  CallGuard guard(pimpl_->call_lock_);
  pimpl_->connection_ = connection;
}

Connection* DaxCtrl::connection() {
  CallGuard guard(pimpl_->call_lock_);
  return pimpl_->connection_;
}

void DaxCtrl::disconnect() {
  CallGuard guard(pimpl_->call_lock_);
  pimpl_->stopCapture();
  if (pimpl_->connection_ != nullptr) pimpl_->connection_->disconnect();
}

bool DaxCtrl::isConnected() const {
  CallGuard guard(pimpl_->call_lock_);
  return pimpl_->connection_ != nullptr && pimpl_->connection_->isConnected();
}

long DaxCtrl::minDistance() const { return pimpl_->parameter_.distanceMin(); }

long DaxCtrl::maxDistance() const { return pimpl_->parameter_.distanceMax(); }

int DaxCtrl::maxScanLines() const {
  // A parameter record may hold any int; the largest saturates instead of overflowing.
  const int last = pimpl_->parameter_.areaMax();
  return last == std::numeric_limits<int>::max() ? last : last + 1;
}

int DaxCtrl::scanMsec() const {
  const int rpm = pimpl_->parameter_.scanRpm();
  return rpm > 0 ? 60000 / rpm : 1;
}

int DaxCtrl::capture(std::vector<long>& data, long* timestamp) {
  pImpl& self = *pimpl_;
  CallGuard guard(self.call_lock_);
  if (self.handler_.connection() == nullptr) {
    self.error_message_.set("no connection.");
    return -1;
  }
  // Each mode leaves its own message when it fails.
  const int count = self.current_capture_->capture(data, timestamp);
  if (count < 0) return count;
  // Also when no scan came and the time stamp was left as it was.
  if (timestamp != nullptr) *timestamp -= self.timestamp_offset_;
  return count;
}

int DaxCtrl::captureWithIntensity(std::vector<RangeIntensity>& data, long* timestamp) {
  CallGuard guard(pimpl_->call_lock_);
  if (timestamp != nullptr) *timestamp -= pimpl_->timestamp_offset_;
  return -1;
}

bool DaxCtrl::setTimestamp(int ticks) {
  pImpl& self = *pimpl_;
  CallGuard guard(self.call_lock_);
  if (!self.mayTalkToSensor()) return false;
  RimoHandler& handler = self.handler_;
  if (!handler.setTimestampMode(true)) return false;
  long sensor_time = 0;
  const int before = lumo::ticks();
  if (handler.sensorTimestamp(sensor_time)) {
    // The time the read took is added, so reported stamps come out earlier by as much.
    const int after = lumo::ticks();
    self.timestamp_offset_ = static_cast<int>(sensor_time - ticks + (after - before));
  }
  return handler.setTimestampMode(false);
}

bool DaxCtrl::setLaserOutput(bool on) {
  CallGuard guard(pimpl_->call_lock_);
  if (!pimpl_->mayTalkToSensor()) return false;
  return pimpl_->handler_.setLaserOutput(on, true);
}

double DaxCtrl::index2rad(int index) const {
  return pimpl_->parameter_.directions().angleOf(index);
}

int DaxCtrl::rad2index(double radian) const {
  return pimpl_->parameter_.directions().stepOf(radian);
}

ScanGeometry DaxCtrl::scanGeometry() const { return pimpl_->parameter_.geometry(); }

void DaxCtrl::stopCapture() {
  CallGuard guard(pimpl_->call_lock_);
  pimpl_->stopCapture();
}

void DaxCtrl::setCaptureMode(int mode) {
  pImpl& self = *pimpl_;
  CallGuard guard(self.call_lock_);
  self.stopCapture();
  switch (mode) {
    case kSingleShotCapture:
      self.current_capture_ = &self.manual_capture_;
      break;
    case kContinuousCapture:
      self.current_capture_ = &self.auto_capture_;
      break;
    case kIntensityCapture:
      self.current_capture_ = &self.intensity_capture_;
      break;
    default:
      break;  // only the number is kept
  }
  self.capture_mode_ = mode;
}

int DaxCtrl::captureMode() const {
  CallGuard guard(pimpl_->call_lock_);
  return pimpl_->capture_mode_;
}

void DaxCtrl::setCaptureRange(int begin_index, int end_index) {
  CallGuard guard(pimpl_->call_lock_);
  pimpl_->begin_index_ = begin_index;
  pimpl_->end_index_ = end_index;
}

void DaxCtrl::setCaptureGroupSteps(int steps) {
  CallGuard guard(pimpl_->call_lock_);
  pimpl_->group_steps_ = steps;
}

void DaxCtrl::setCaptureSkipFrames(int frames) {
  CallGuard guard(pimpl_->call_lock_);
  pimpl_->skip_frames_ = frames;
}

void DaxCtrl::setCaptureTimes(int times) {
  CallGuard guard(pimpl_->call_lock_);
  pimpl_->times_ = times;
}

void DaxCtrl::setCaptureBufferSize(int size) {
  CallGuard guard(pimpl_->call_lock_);
  pimpl_->current_capture_->setBufferSize(size);
}

int DaxCtrl::remainingCaptureTimes() {
  CallGuard guard(pimpl_->call_lock_);
  return pimpl_->current_capture_->remainingTimes();
}

bool DaxCtrl::loadParameter() {
  pImpl& self = *pimpl_;
  CallGuard guard(self.call_lock_);
  if (!self.mayTalkToSensor()) return false;
  SensorParameter parameter = defaultParameter();
  if (!self.handler_.loadParameter(parameter)) {
    self.error_message_.set(self.handler_.what());
    return false;
  }
  if (self.refuseImplausible(parameter)) return false;
  self.parameter_.store(parameter);
  return true;
}

void DaxCtrl::setParameter(const SensorParameter& parameter) {
  CallGuard guard(pimpl_->call_lock_);
  pimpl_->setParameter(parameter);
}

SensorParameter DaxCtrl::parameter() const {
  CallGuard guard(pimpl_->call_lock_);
  return pimpl_->parameter_.load();
}

bool DaxCtrl::versionLines(std::vector<std::string>& lines) {
  CallGuard guard(pimpl_->call_lock_);
  if (!pimpl_->mayTalkToSensor()) return false;
  return pimpl_->handler_.versionLines(lines);
}

}  // namespace lumo
