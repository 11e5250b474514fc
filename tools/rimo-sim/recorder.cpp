/*
 * Drives a sensor model through a whole session without a transport or a real clock, and logs its
 * answers. Each command goes to the model at the session's simulated time; the response text is
 * split into blocks and written to the log one by one. Scans come from repeated single requests or
 * from one capture whose due times set the clock.
 */
#include "recorder.h"

#include <cstdio>
#include <string>

#include "encoder/rimo_encoder.h"

namespace rimo_sim {

namespace {

// Requests cover the whole measurable area, one value per step.
std::string request(const lumo::SensorParameter& p, const RecordOptions& options) {
  char text[32];
  if (options.continuous) {
    // A count of more than 99 scans does not fit the request: such a session asks for an
    // endless capture and stops it with "QT".
    const int times = options.scans <= 99 ? options.scans : 0;
    // Steps 44 to 725 and 10 scans give "MD0044072501010", the 15 characters the model insists on.
    std::snprintf(text, sizeof text, "MD%04d%04d%02d%01d%02d", p.areaMin, p.areaMax, 1, 0, times);
  } else {
    std::snprintf(text, sizeof text, "GD%04d%04d%02d", p.areaMin, p.areaMax, 1);
  }
  return text;
}

class Session {
 public:
  Session(const SensorConfig& config, std::ostream& out) : model_(config), log_(out) {}

  void command(const std::string& line) { write(model_.command(line, now_)); }
  void write(const std::string& text) {
    for (const auto& block : responses(text)) log_.block(block);
  }
  SensorModel& model() { return model_; }
  void setClock(long now) { now_ = now; }

 private:
  SensorModel model_;
  rimo_encoder::LogWriter log_;
  long now_ = 0;
};

}  // namespace

lumo::SensorParameter changedLimits(lumo::SensorParameter parameter) {
  parameter.distanceMin = 100;
  parameter.distanceMax = 4000;
  return parameter;
}

void record(const SensorConfig& config, const RecordOptions& options, std::ostream& out) {
  SensorConfig session_config = config;
  // The session never sends "RIMO2.0", so an older-protocol sensor would answer "E" throughout.
  session_config.old_protocol = false;
  session_config.time_origin = options.time_origin;
  Session session(session_config, out);
  SensorModel& model = session.model();
  const long period = 60000 / (model.parameter().scanRpm > 0 ? model.parameter().scanRpm : 600);

  session.command("QT");
  session.command("PP");
  // Without the laser on, each "GD" would get status 03; "MD" switches it on itself.
  if (!options.continuous) session.command("BM");
  const std::string range_request = request(model.parameter(), options);
  if (options.continuous) session.command(range_request);
  for (int scan = 0; scan < options.scans; ++scan) {
    if (scan == options.pp_change_at) {
      model.setParameter(changedLimits(model.parameter()));
      session.command("PP");
    }
    if (options.continuous) {
      // Jumping to the due time means due() has a scan on every pass.
      session.setClock(model.nextDue());
      session.write(model.due(model.nextDue()));
    } else {
      // At 600 rpm the scans fall at 0, 100, 200 ms.
      session.setClock(scan * period);
      session.command(range_request);
    }
  }
  session.command("QT");
}

}  // namespace rimo_sim
