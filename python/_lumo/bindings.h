#pragma once

// What the parts of the _lumo module share: the C++ failures that the one translator in
// errors.cpp turns into Python exceptions, the result types (a scan, a damage, the
// parameters) and numpy arrays that take over a vector's storage.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <lumo/log/log_feeder.h>
#include <lumo/protocol/sensor_parameter.h>
#include "files/input_file.h"

namespace lumo_python {

namespace py = pybind11;

// The controller's readings are longs; numpy's int64 takes them as they are.
static_assert(std::is_same<long, std::int64_t>::value, "a long is numpy's int64 here");

// A file that cannot be read as a log (missing, a folder, a pipe, unreadable).
struct InputFailure {
  rimo_files::InputProblem problem;
  std::string path;
};

// A log that could not be read to its end.
struct LogFailure {
  std::string text;
};

// A sensor that is not found, fails or vanishes.
struct SensorFailure {
  std::string text;
};

// An output that may not be written as it is, or could not be written.
struct OutputFailure {
  enum Kind { kExists, kFolder, kUnwritable };
  Kind kind = kUnwritable;
  std::string text;
  std::string path;
};

// Raises InputFailure unless path is a regular file that can be read.
void requireReadable(const std::string& path);

struct Damage {
  long line = 0;
  std::string kind;  // "checksum_mismatch", ...: the feeder's kind in words
  std::string what;  // the feeder's text, as rimo-log names it
};

Damage damageOf(const LogFeeder::Damage& damage);

// One scan as Python sees it: distances and angles by step from step 0.
struct Scan {
  long index = 0;
  long line = 0;        // of its block in the log; 0 for a live scan
  long timestamp = -1;  // [ms] as recorded; -1 when none came
  py::array_t<std::int64_t> distances;
  py::array_t<double> angles;
  lumo::SensorParameter parameter;
  std::vector<Damage> damage;
};

// A numpy array over the vector's storage, which it takes over: no copy of the values.
template <typename T>
py::array_t<T> adopt(std::vector<T>&& values, std::vector<py::ssize_t> shape) {
  auto* owned = new std::vector<T>(std::move(values));
  py::capsule owner(owned, [](void* pointer) { delete static_cast<std::vector<T>*>(pointer); });
  return py::array_t<T>(std::move(shape), owned->data(), owner);
}

template <typename T>
py::array_t<T> adopt(std::vector<T>&& values) {
  const auto size = static_cast<py::ssize_t>(values.size());
  return adopt(std::move(values), {size});
}

// The direction of every step from 0 to steps - 1 under the parameters, read-only; the same
// array for every scan of the same parameters and length.
class AngleCache {
 public:
  py::array_t<double> angles(const lumo::SensorParameter& parameter, std::size_t steps);

 private:
  lumo::SensorParameter parameter_;
  py::array_t<double> angles_;
  bool filled_ = false;
};

py::array_t<double> anglesOf(const lumo::SensorParameter& parameter, std::size_t steps);

// The module's parts, each defined in its own file.
void defineErrors(py::module_& m);
void defineValues(py::module_& m);
void defineLogs(py::module_& m);
void defineSensor(py::module_& m);

}  // namespace lumo_python
