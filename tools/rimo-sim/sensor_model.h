#pragma once

// What a RIMO 2.0 sensor answers, without any transport: command lines in, response text
// out, and the scans of a continuous capture as they fall due. The pseudo-terminal sensor
// and the log recorder both drive it. Lines go out ended by LF, as real sensors end them.
//
// Status codes it answers with, beyond "00" (accepted) and "99" (a scan of a continuous
// capture):
//   "01" a request of the wrong length, or with other than digits in its number fields
//   "02" a value out of range: steps outside the measurable area, an unknown rate
//   "03" a single scan asked for while the laser is off
//   "04" "TM1" outside time-stamp mode
//   "0E" any command but "TM" while in time-stamp mode
//   "0F" a command it does not know
//   "E"  (one character) every command of a sensor still on the older protocol

#include <memory>
#include <string>
#include <vector>

#include <lumo/protocol/sensor_parameter.h>
#include "scene/scene.h"

namespace rimo_sim {

struct SensorConfig {
  lumo::SensorParameter parameter;  // "PP"; the player's canned set when left empty
  rimo_scene::Room room;
  long baudrate = 115200;      // the rate it answers at, until "SS" changes it
  bool old_protocol = false;   // answers "E" to everything until "RIMO2.0"
  bool refuses_rimo2 = false;  // ... and to "RIMO2.0" as well: firmware too old
  long time_origin = 0;        // its time stamp at clock 0 [ms]; time stamps count 24 bits
};

// Faults of the line, for tests of what survives them: each applies to the scans sent from
// now on, single shots and those of a stream alike, counted from the first scan sent.
struct LineFaults {
  int stray_every = 0;                // a stray line before every n-th scan; 0 never
  std::string stray_line = "#noise";  // its text, without the line end
  int damage_every = 0;         // every n-th scan with its first data line failing its checksum
  std::string line_end = "\n";  // after every line of a response ("\r\n" as some adapters)
};

class SensorModel {
 public:
  explicit SensorModel(const SensorConfig& config);
  ~SensorModel();
  SensorModel(const SensorModel&) = delete;
  SensorModel& operator=(const SensorModel&) = delete;

  // Bytes as they came off the line: the responses to every command line they complete
  // (CR or LF ends a line; empty lines are ignored). now is the clock in ms.
  std::string receive(const std::string& bytes, long now);
  // Forgets a half-received line, as garbled bytes from a wrong line rate leave one.
  void dropPartialLine();
  // One command line without its line end; the whole response, ending with its empty line.
  std::string command(const std::string& line, long now);
  // The next scan of a running continuous capture if it is due at now, else "".
  std::string due(long now);
  // Clock time at which the next scan is due; -1 while no continuous capture runs.
  long nextDue() const;

  void setFaults(const LineFaults& faults);
  // Starts again as after power on, at another rate: no stream, the laser off, out of
  // time-stamp mode, a half-received line forgotten. The scans sent stay counted.
  void restart(long baudrate);

  long baudrate() const;
  bool laserOn() const;
  bool streaming() const;
  bool timestampMode() const;
  bool oldProtocol() const;
  // Scans sent so far; scan n shows scene scan number n.
  int scansSent() const;
  // The time stamp scan n went out with; -1 for one not sent, or sent before the newest
  // 10000.
  long scanTimestamp(int n) const;
  // The command lines received, oldest first: at least the last 1000, each cut at 1024
  // characters.
  const std::vector<std::string>& commands() const;

  const lumo::SensorParameter& parameter() const;
  // What "PP" reports from now on, and the scene the scans show.
  void setParameter(const lumo::SensorParameter& parameter);
  const rimo_scene::Scene& scene() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

// The distances a sensor reports for steps first to last in groups of `group`: the nearest
// of each group. Two-character values cannot carry more than 4095 mm: such a reading is
// reported as 0, no reading.
std::vector<long> groupedValues(const std::vector<long>& scan, int first, int last, int group,
                                int width);

// Splits response text (lines ended by LF or CR, each response closed by an empty line)
// into the lines of each response.
std::vector<std::vector<std::string>> responses(const std::string& text);

}  // namespace rimo_sim
