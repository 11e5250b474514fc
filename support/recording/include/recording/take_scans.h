#pragma once

// The loop of a recording: scans taken from a connected LiveSensor, whose recorder has
// started, until a limit, a stop asked for by the caller, the sensor's silence or a failed
// write. rimo-record and the Python bindings record through it, so that both write the
// same logs and end them for the same reasons.

#include <functional>

#include "recording/live_sensor.h"

namespace rimo_recording {

struct ScanPlan {
  bool continuous = true;  // the "MD" stream, else a "GD" single shot every interval
  double seconds = 0;      // how long to take scans; 0 for no limit
  int interval_msec = -1;  // between single shots; -1 for the sensor's scan period
};

enum class ScansEnd {
  AsAsked,      // the time, the recorder's scan limit, or the caller's stop
  Vanished,     // no complete response for silenceLimitMsec
  WriteFailed,  // the recorder could not write
};

// How long a sensor may send no complete response before it counts as gone: two seconds, or
// three of its scan periods (or intervals of single shots) when they are longer.
long silenceLimitMsec(const lumo::DaxCtrl& sensor, const ScanPlan& plan);

// Switches the sensor to the plan's capture mode and takes scans. stop is asked every few
// dozen milliseconds (and between single shots, which take at most about a second each);
// true ends the loop.
ScansEnd takeScans(LiveSensor& live, const ScanPlan& plan, const std::function<bool()>& stop);

}  // namespace rimo_recording
