#include "sensor_model.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <optional>

#include "encoder/rimo_encoder.h"

namespace rimo_sim {

namespace {

using Lines = std::vector<std::string>;

constexpr long kTimestampMask = 0xffffff;
constexpr std::size_t kLongestCommand = 1024;
constexpr std::ptrdiff_t kKeptCommands = 1000;
// The time stamps of this many scans, the newest, are kept for scanTimestamp().
constexpr std::size_t kKeptTimestamps = 10000;
// Rates "SS" can switch to.
constexpr long kSwitchableRates[] = {19200, 38400, 57600, 115200};

const char kMalformed[] = "01";
const char kOutOfRange[] = "02";
const char kLaserOff[] = "03";
const char kNotInTimestampMode[] = "04";
const char kInTimestampMode[] = "0E";
const char kUnknown[] = "0F";

Lines answer(const std::string& echo, const std::string& status) {
  return {echo, rimo_encoder::withChecksum(status)};
}

Lines accepted(const std::string& echo) { return answer(echo, "00"); }

std::string keyLine(const std::string& key, const std::string& value) {
  const std::string text = key + ":" + value;
  return text + ";" + rimo_encoder::checksum(text);
}

// The decimal number of line[at, at + width), or nothing when a character is no digit.
std::optional<int> digits(const std::string& line, size_t at, size_t width) {
  if (line.size() < at + width) return std::nullopt;
  int value = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
    value = value * 10 + (line[i] - '0');
  }
  return value;
}

// A range request's fields as the echo carries them.
struct RangeRequest {
  rimo_encoder::RangeEcho echo;
  bool valid = false;
};

RangeRequest parseRange(const std::string& line) {
  RangeRequest request;
  const bool continuous = line[0] == 'M';
  if (line.size() != (continuous ? 15u : 12u)) return request;
  const auto first = digits(line, 2, 4);
  const auto last = digits(line, 6, 4);
  const auto group = digits(line, 10, 2);
  const auto skip = continuous ? digits(line, 12, 1) : std::optional<int>(0);
  const auto times = continuous ? digits(line, 13, 2) : std::optional<int>(0);
  if (!first || !last || !group || !skip || !times) return request;
  request.echo.command = line.substr(0, 2);
  request.echo.first = *first;
  request.echo.last = *last;
  request.echo.group = *group;
  request.echo.skip = *skip;
  request.echo.remaining = *times;
  request.valid = true;
  return request;
}

}  // namespace

std::vector<long> groupedValues(const std::vector<long>& scan, int first, int last, int group,
                                int width) {
  const int step_count = std::max(group, 1);  // grouping 0 reads as single steps
  std::vector<long> values;
  for (int step = first; step <= last; step += step_count) {
    long nearest = 0;
    for (int k = step; k < step + step_count && k <= last; ++k) {
      const long reading = k < static_cast<int>(scan.size()) ? scan[k] : 0;
      if (k == step || reading < nearest) nearest = reading;
    }
    if (width == 2 && nearest > 4095) nearest = 0;
    values.push_back(nearest);
  }
  return values;
}

std::vector<std::vector<std::string>> responses(const std::string& text) {
  std::vector<std::vector<std::string>> blocks;
  Lines block;
  std::string line;
  for (char ch : text) {
    if (ch != '\n' && ch != '\r') {
      line += ch;
      continue;
    }
    if (line.empty()) {
      if (!block.empty()) blocks.push_back(std::move(block));
      block.clear();
    } else {
      block.push_back(std::move(line));
      line.clear();
    }
  }
  return blocks;
}

struct SensorModel::pImpl {
  explicit pImpl(const SensorConfig& config)
      : config_(config), parameter_(config.parameter), scene_(parameter_, config.room) {}

  SensorConfig config_;
  lumo::SensorParameter parameter_;
  rimo_scene::Scene scene_;
  long baudrate_ = 0;
  bool old_protocol_ = false;
  bool laser_on_ = false;
  bool timestamp_mode_ = false;
  int scans_sent_ = 0;
  std::deque<long> timestamps_;  // of the newest scans sent, the last one at the back
  std::string partial_line_;
  Lines commands_;
  LineFaults faults_;

  // The continuous capture in progress.
  bool streaming_ = false;
  rimo_encoder::RangeEcho stream_;
  int stream_left_ = 0;  // scans still to send; 0 with no limit
  long next_due_ = 0;

  long timestamp(long now) const { return (config_.time_origin + now) & kTimestampMask; }
  long scanPeriod() const { return parameter_.scanRpm > 0 ? 60000 / parameter_.scanRpm : 100; }
  void stopStream() { streaming_ = false; }

  Lines respond(const std::string& line, long now);
  Lines timestampCommand(const std::string& line, long now);
  Lines baudrateCommand(const std::string& line);
  Lines versionCommand(const std::string& line) const;
  Lines rangeCommand(const std::string& line, long now);
  Lines scan(const rimo_encoder::RangeEcho& echo, long now, int status);
  bool inArea(const rimo_encoder::RangeEcho& echo) const;
  // Response lines as the line carries them, with the faults of the scan just made when
  // the lines are one.
  std::string onTheWire(const Lines& lines, bool is_scan) const;
};

std::string SensorModel::pImpl::onTheWire(const Lines& lines, bool is_scan) const {
  const auto every = [this](int n) { return n > 0 && scans_sent_ % n == 0; };
  std::string text;
  if (is_scan && every(faults_.stray_every)) text += faults_.stray_line + faults_.line_end;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    // The checksum of the first data line, changed to another character of the code.
    if (is_scan && i == 3 && every(faults_.damage_every)) {
      line.back() = line.back() == '0' ? '1' : '0';
    }
    text += line + faults_.line_end;
  }
  return text + faults_.line_end;
}

Lines SensorModel::pImpl::respond(const std::string& line, long now) {
  if (old_protocol_) {
    // The older protocol answers everything with the single status character E; only the
    // switch to RIMO 2.0 brings the two-character statuses.
    if (line == "RIMO2.0" && !config_.refuses_rimo2) {
      old_protocol_ = false;
      return accepted(line);
    }
    return {line, "E"};
  }
  const std::string name = line.substr(0, 2);
  if (timestamp_mode_ && name != "TM") return answer(line, kInTimestampMode);
  if (name == "TM") return timestampCommand(line, now);
  if (line == "QT") {
    stopStream();
    laser_on_ = false;
    return accepted(line);
  }
  if (line == "BM") {
    laser_on_ = true;
    return accepted(line);
  }
  if (line == "PP") return rimo_encoder::parameterResponse(parameter_);
  if (line == "VV") return versionCommand(line);
  if (line == "RIMO2.0") return accepted(line);
  if (name == "SS") return baudrateCommand(line);
  if (name == "GD" || name == "GS" || name == "MD" || name == "MS" || name == "ME") {
    return rangeCommand(line, now);
  }
  if (name == "QT" || name == "BM" || name == "PP" || name == "VV") {
    return answer(line, kMalformed);
  }
  return answer(line, kUnknown);
}

Lines SensorModel::pImpl::timestampCommand(const std::string& line, long now) {
  if (line == "TM0") {
    // Time-stamp mode stops everything else: the laser goes off and a capture ends.
    stopStream();
    laser_on_ = false;
    timestamp_mode_ = true;
    return accepted(line);
  }
  if (line == "TM1") {
    if (!timestamp_mode_) return answer(line, kNotInTimestampMode);
    Lines lines = accepted(line);
    lines.push_back(rimo_encoder::withChecksum(rimo_encoder::encode(timestamp(now), 4)));
    return lines;
  }
  if (line == "TM2") {
    timestamp_mode_ = false;
    return accepted(line);
  }
  return answer(line, kMalformed);
}

Lines SensorModel::pImpl::baudrateCommand(const std::string& line) {
  const auto rate = line.size() == 8 ? digits(line, 2, 6) : std::nullopt;
  if (!rate) return answer(line, kMalformed);
  if (std::find(std::begin(kSwitchableRates), std::end(kSwitchableRates), *rate) ==
      std::end(kSwitchableRates)) {
    return answer(line, kOutOfRange);
  }
  // The answer still goes out at the old rate; the caller writes it before it reads the
  // next command, which then has to come at the new one.
  baudrate_ = *rate;
  return accepted(line);
}

Lines SensorModel::pImpl::versionCommand(const std::string& line) const {
  Lines lines = accepted(line);
  lines.push_back(keyLine("VEND", "Velmar Systems Co.,Ltd."));
  lines.push_back(keyLine("PROD", parameter_.model + " simulated"));
  lines.push_back(keyLine("FIRM", "1.0.0"));
  lines.push_back(keyLine("PROT", "RIMO2.0"));
  lines.push_back(keyLine("SERI", "SIM00001"));
  return lines;
}

bool SensorModel::pImpl::inArea(const rimo_encoder::RangeEcho& echo) const {
  return echo.first >= parameter_.areaMin && echo.first <= echo.last &&
         echo.last <= parameter_.areaMax;
}

Lines SensorModel::pImpl::rangeCommand(const std::string& line, long now) {
  const RangeRequest request = parseRange(line);
  if (!request.valid) return answer(line, kMalformed);
  if (!inArea(request.echo)) return answer(line, kOutOfRange);
  if (line[0] == 'G') {
    if (!laser_on_) return answer(line, kLaserOff);
    return scan(request.echo, now, 0);
  }
  // A continuous request switches the laser on by itself and replaces a running one.
  laser_on_ = true;
  streaming_ = true;
  stream_ = request.echo;
  stream_left_ = request.echo.remaining;
  next_due_ = now + scanPeriod();
  return accepted(line);
}

Lines SensorModel::pImpl::scan(const rimo_encoder::RangeEcho& echo, long now, int status) {
  const int width = rimo_encoder::valueWidth(echo);
  std::vector<long> values =
      groupedValues(scene_.scan(scans_sent_), echo.first, echo.last, echo.group, width);
  if (echo.command == "ME") {
    // Each reading followed by its intensity: nearer surfaces return more light.
    std::vector<long> pairs;
    for (long distance : values) {
      pairs.push_back(distance);
      pairs.push_back(std::max(0L, 8000 - distance));
    }
    values = std::move(pairs);
  }
  ++scans_sent_;
  if (timestamps_.size() == kKeptTimestamps) timestamps_.pop_front();
  timestamps_.push_back(timestamp(now));
  return rimo_encoder::scanResponse(echo, timestamp(now), values, status);
}

SensorModel::SensorModel(const SensorConfig& config) : pimpl_(std::make_unique<pImpl>(config)) {
  if (pimpl_->parameter_.model.empty()) setParameter(rimo_encoder::defaultParameter());
  pimpl_->baudrate_ = config.baudrate;
  pimpl_->old_protocol_ = config.old_protocol;
}

SensorModel::~SensorModel() = default;

std::string SensorModel::receive(const std::string& bytes, long now) {
  std::string out;
  for (char ch : bytes) {
    if (ch != '\r' && ch != '\n') {
      // Nothing the sensor understands is this long; the rest of such a line is dropped
      // and what was kept gets its error status like any unknown command.
      if (pimpl_->partial_line_.size() < kLongestCommand) pimpl_->partial_line_ += ch;
      continue;
    }
    if (pimpl_->partial_line_.empty()) continue;
    out += command(pimpl_->partial_line_, now);
    pimpl_->partial_line_.clear();
  }
  return out;
}

void SensorModel::dropPartialLine() { pimpl_->partial_line_.clear(); }

std::string SensorModel::command(const std::string& line, long now) {
  Lines& heard = pimpl_->commands_;
  // The newest commands are what a test looks at; a session that runs for days keeps
  // only the last few thousand.
  if (heard.size() >= 2 * kKeptCommands) heard.erase(heard.begin(), heard.end() - kKeptCommands);
  heard.push_back(line);
  const int scans_before = pimpl_->scans_sent_;
  const Lines lines = pimpl_->respond(line, now);
  return pimpl_->onTheWire(lines, pimpl_->scans_sent_ != scans_before);
}

std::string SensorModel::due(long now) {
  pImpl& p = *pimpl_;
  if (!p.streaming_ || now < p.next_due_) return "";
  // The echo of each scan carries the scans still to come including itself, so the last
  // one of a limited capture shows 01; an unlimited capture shows 00 throughout.
  rimo_encoder::RangeEcho echo = p.stream_;
  echo.remaining = p.stream_left_;
  const std::string text = p.onTheWire(p.scan(echo, p.next_due_, rimo_encoder::kScanStatus), true);
  if (p.stream_left_ > 0 && --p.stream_left_ == 0) p.stopStream();
  p.next_due_ += p.scanPeriod() * (p.stream_.skip + 1);
  // A sensor does not catch up on scans it could not send: it sends the next one in turn.
  if (p.next_due_ <= now) p.next_due_ = now + p.scanPeriod();
  return text;
}

long SensorModel::nextDue() const { return pimpl_->streaming_ ? pimpl_->next_due_ : -1; }

void SensorModel::setFaults(const LineFaults& faults) { pimpl_->faults_ = faults; }

void SensorModel::restart(long baudrate) {
  pImpl& p = *pimpl_;
  p.stopStream();
  p.laser_on_ = false;
  p.timestamp_mode_ = false;
  p.partial_line_.clear();
  p.baudrate_ = baudrate;
}

long SensorModel::baudrate() const { return pimpl_->baudrate_; }

bool SensorModel::laserOn() const { return pimpl_->laser_on_; }

bool SensorModel::streaming() const { return pimpl_->streaming_; }

bool SensorModel::timestampMode() const { return pimpl_->timestamp_mode_; }

bool SensorModel::oldProtocol() const { return pimpl_->old_protocol_; }

int SensorModel::scansSent() const { return pimpl_->scans_sent_; }

long SensorModel::scanTimestamp(int n) const {
  const std::deque<long>& kept = pimpl_->timestamps_;
  const long first = static_cast<long>(pimpl_->scans_sent_) - static_cast<long>(kept.size());
  if (n < first || n >= pimpl_->scans_sent_) return -1;
  return kept[static_cast<std::size_t>(n - first)];
}

const std::vector<std::string>& SensorModel::commands() const { return pimpl_->commands_; }

const lumo::SensorParameter& SensorModel::parameter() const { return pimpl_->parameter_; }

void SensorModel::setParameter(const lumo::SensorParameter& parameter) {
  pimpl_->parameter_ = parameter;
  pimpl_->scene_ = rimo_scene::Scene(parameter, pimpl_->config_.room);
}

const rimo_scene::Scene& SensorModel::scene() const { return pimpl_->scene_; }

}  // namespace rimo_sim
