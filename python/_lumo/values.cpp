// The plain results: the parameters a scan was decoded with, a damaged block, a scan. Each
// compares, prints and pickles.

#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include <cmath>

#include <lumo/geometry/position.h>
#include <lumo/sensor/convert_to_points.h>
#include <lumo/sensor/scan_geometry.h>

#include "bindings.h"

namespace lumo_python {

namespace {

// Where the scan view places the sensor, as rimo-log export --cartesian does: at the origin,
// its front toward +y.
const lumo::Position kViewSensorPosition{0, 0, lumo::deg(90)};

// Gives the word that Python sees as Damage.kind, so a script that compares kinds depends on these
// spellings. The switch has no default, which lets a compiler warn about an enumerator without a
// case; a value that matches none of them ends up as "unknown".
const char* kindName(LogFeeder::DamageKind kind) {
  switch (kind) {
    case LogFeeder::DamageKind::LineTooLong:
      return "line_too_long";
    case LogFeeder::DamageKind::BlockTooLong:
      return "block_too_long";
    case LogFeeder::DamageKind::NotReached:
      return "not_reached";
    case LogFeeder::DamageKind::InvalidEcho:
      return "invalid_echo";
    case LogFeeder::DamageKind::ChecksumMismatch:
      return "checksum_mismatch";
    case LogFeeder::DamageKind::ErrorStatus:
      return "error_status";
    case LogFeeder::DamageKind::Truncated:
      return "truncated";
    case LogFeeder::DamageKind::ExtraValues:
      return "extra_values";
    case LogFeeder::DamageKind::DamagedTimestamp:
      return "damaged_timestamp";
    case LogFeeder::DamageKind::BadParameters:
      return "bad_parameters";
    case LogFeeder::DamageKind::PlaybackStops:
      return "playback_stops";
    case LogFeeder::DamageKind::ExtraLines:
      return "extra_lines";
  }
  return "unknown";
}

// Python's own repr adds the quotes and escapes what needs it inside the text, such as a backslash
// or a line break. It creates Python objects, so the caller must hold the GIL.
std::string quoted(const std::string& text) { return py::repr(py::str(text)).cast<std::string>(); }

// The keywords and their order are those of the constructor in defineParameters, so the printed
// text reads as a call that builds the same values. A keyword renamed there must be renamed here.
std::string parameterRepr(const lumo::SensorParameter& p) {
  return "Parameters(model=" + quoted(p.model) + ", min_distance=" + std::to_string(p.distanceMin) +
         ", max_distance=" + std::to_string(p.distanceMax) +
         ", steps=" + std::to_string(p.areaResolution) +
         ", first_step=" + std::to_string(p.areaMin) + ", last_step=" + std::to_string(p.areaMax) +
         ", front_step=" + std::to_string(p.areaFront) + ", rpm=" + std::to_string(p.scanRpm) + ")";
}

// One tuple serves both pickling and __hash__. Its order is the pickle format: the loading lambda
// in defineParameters reads entries 0 to 7 by position, so a field moved or added here must move
// there too, and pickles already saved keep the old order.
py::tuple parameterState(const lumo::SensorParameter& p) {
  return py::make_tuple(p.model, p.distanceMin, p.distanceMax, p.areaResolution, p.areaMin,
                        p.areaMax, p.areaFront, p.scanRpm);
}

lumo::SensorParameter makeParameter(std::string model, int min_distance, int max_distance,
                                    int steps, int first_step, int last_step, int front_step,
                                    int rpm) {
  // The braces fill the struct by position. Seven ints follow the model, so two of them swapped
  // would still compile and give wrong parameters.
  return lumo::SensorParameter{std::move(model), min_distance, max_distance, steps,
                               first_step,       last_step,    front_step,   rpm};
}

// The (n, 2) points of the readings the view keeps, by its own conversion.
py::array_t<double> pointsOf(const Scan& scan) {
  // unchecked<1> throws unless the array has one dimension, then reads without bounds checks, so
  // the loop must stay below shape(0). The copy makes the vector of long that is handed to
  // convertToPoints; an index into it is still the step number.
  const auto distances = scan.distances.unchecked<1>();
  std::vector<long> data(static_cast<std::size_t>(distances.shape(0)));
  for (py::ssize_t i = 0; i < distances.shape(0); ++i)
    data[static_cast<std::size_t>(i)] = distances(i);
  std::vector<lumo::Point> points;
  lumo::convertToPoints(points, lumo::ScanGeometry(scan.parameter), data, kViewSensorPosition);
  // Laid out row by row: the points (1, 2) and (3, 4) become 1, 2, 3, 4 with shape (2, 2). When no
  // reading is kept the shape is (0, 2), so a caller can still take the x or y column.
  std::vector<double> xy;
  xy.reserve(2 * points.size());
  for (const lumo::Point& point : points) {
    xy.push_back(point.x);
    xy.push_back(point.y);
  }
  return adopt(std::move(xy), {static_cast<py::ssize_t>(points.size()), 2});
}

std::string scanRepr(const Scan& scan) {
  // A negative timestamp stands for none, as in the timestamp property. Scan 3 with 726 distances,
  // no timestamp and two damages prints, in angle brackets, as lumo.Scan 3: timestamp None, 726
  // steps, 2 damaged.
  const std::string time = scan.timestamp < 0 ? "None" : std::to_string(scan.timestamp);
  const std::string state =
      scan.damage.empty() ? "intact" : std::to_string(scan.damage.size()) + " damaged";
  return "<lumo.Scan " + std::to_string(scan.index) + ": timestamp " + time + ", " +
         std::to_string(scan.distances.shape(0)) + " steps, " + state + ">";
}

void defineParameters(py::module_& m) {
  using P = lumo::SensorParameter;
  // The attributes are read-only, so the hash of an object used as a dict key does not change
  // under the dict. __hash__ has to be defined explicitly because pybind11 sets it to None on a
  // class that gets __eq__ alone.
  py::class_<P>(m, "Parameters",
                "The sensor's parameters in force for a scan, as its \"PP\" answer gives them.")
      .def(py::init(&makeParameter), py::arg("model") = "", py::arg("min_distance") = 0,
           py::arg("max_distance") = 0, py::arg("steps") = 0, py::arg("first_step") = 0,
           py::arg("last_step") = 0, py::arg("front_step") = 0, py::arg("rpm") = 0)
      .def_readonly("model", &P::model, "The sensor's model and maker, as it names itself.")
      .def_readonly("min_distance", &P::distanceMin,
                    "Shortest valid distance [mm]; a reading counts only above it.")
      .def_readonly("max_distance", &P::distanceMax,
                    "Longest valid distance [mm]; a reading counts only below it.")
      .def_readonly("steps", &P::areaResolution, "Steps in a full turn.")
      .def_readonly("first_step", &P::areaMin, "The first step the sensor measures.")
      .def_readonly("last_step", &P::areaMax, "The last step the sensor measures.")
      .def_readonly("front_step", &P::areaFront, "The step that faces straight ahead.")
      .def_readonly("rpm", &P::scanRpm, "Turns per minute.")
      .def(
          "angles",
          [](const P& p, std::optional<long> steps) {
            // Without an argument the count includes last_step: 725 gives 726 directions, for
            // steps 0 to 725. A negative last_step gives an empty array, whereas a negative steps
            // argument is refused.
            const long count = steps.value_or(std::max(p.areaMax + 1, 0));
            // Must come before the cast below, which would turn -1 into a huge std::size_t and ask
            // for that many angles.
            if (count < 0) throw py::value_error("steps is a number of steps, 0 or more");
            return anglesOf(p, static_cast<std::size_t>(count));
          },
          py::arg("steps") = py::none(),
          "numpy float64 (read-only): the direction [rad] of every step from 0 to last_step\n"
          "(or to steps - 1): 0 straight ahead, counter-clockwise positive, as the\n"
          "controller gives it.")
      .def(py::self == py::self)
      .def(py::self != py::self)
      .def("__hash__", [](const P& p) { return py::hash(parameterState(p)); })
      .def("__repr__", &parameterRepr)
      .def(py::pickle(&parameterState, [](const py::tuple& t) {
        // The positions are those of parameterState. A cast throws when an entry has the wrong
        // type, so such a pickle fails to load.
        return makeParameter(t[0].cast<std::string>(), t[1].cast<int>(), t[2].cast<int>(),
                             t[3].cast<int>(), t[4].cast<int>(), t[5].cast<int>(), t[6].cast<int>(),
                             t[7].cast<int>());
      }));
}

void defineDamage(py::module_& m) {
  // Only __eq__ is bound for comparison; Python derives != from it.
  py::class_<Damage>(m, "Damage",
                     "A damaged block of a log, as rimo-log check names it: the line in the\n"
                     "file (from 1; 0 for the file as a whole), the kind of damage\n"
                     "(\"checksum_mismatch\", \"truncated\", ...) and the text.")
      .def(py::init([](long line, std::string kind, std::string what) {
             return Damage{line, std::move(kind), std::move(what)};
           }),
           py::arg("line"), py::arg("kind"), py::arg("what"))
      .def_readonly("line", &Damage::line, "The damaged line in the file, from 1.")
      .def_readonly("kind", &Damage::kind, "What is wrong, as one word: \"checksum_mismatch\", ...")
      .def_readonly("what", &Damage::what, "What is wrong, as rimo-log check says it.")
      .def("__eq__",
           [](const Damage& a, const Damage& b) {
             // __hash__ below is built from the same three fields, so equal damages hash alike. A
             // field added to one must not be hashed without being compared.
             return a.line == b.line && a.kind == b.kind && a.what == b.what;
           })
      .def("__hash__",
           [](const Damage& d) { return py::hash(py::make_tuple(d.line, d.kind, d.what)); })
      .def("__repr__",
           [](const Damage& d) {
             return "Damage(line=" + std::to_string(d.line) + ", kind=" + quoted(d.kind) +
                    ", what=" + quoted(d.what) + ")";
           })
      .def(py::pickle(
          [](const Damage& d) { return py::make_tuple(d.line, d.kind, d.what); },
          [](const py::tuple& t) {
            // Same order as the tuple made just above: line, kind, what.
            return Damage{t[0].cast<long>(), t[1].cast<std::string>(), t[2].cast<std::string>()};
          }));
}

// The angles are stored as they are, so loading does not work them out again from the parameters.
// The parameter and the damage list are pickled through their own classes, which therefore need
// their pickle support for a scan to be pickled.
py::tuple scanState(const Scan& s) {
  return py::make_tuple(s.index, s.line, s.timestamp, s.distances, s.angles, s.parameter, s.damage);
}

Scan scanFromState(const py::tuple& t) {
  // Entry by entry the order of scanState, which must also be the field order of Scan because the
  // braces fill it by position.
  return Scan{t[0].cast<long>(),
              t[1].cast<long>(),
              t[2].cast<long>(),
              t[3].cast<py::array_t<std::int64_t>>(),
              t[4].cast<py::array_t<double>>(),
              t[5].cast<lumo::SensorParameter>(),
              t[6].cast<std::vector<Damage>>()};
}

void defineScan(py::module_& m) {
  // No __eq__ is bound here, so Python compares scans by identity. Since __len__ is the number of
  // distances, a scan without any counts as false in a condition. The damage vector is converted
  // to a new list at each access, so changing that list leaves the scan as it was.
  py::class_<Scan>(m, "Scan",
                   "One scan, decoded by the sensor library as the player decodes it: its\n"
                   "distances and directions by step from step 0, the parameters in force and\n"
                   "the damage found in it.")
      .def_readonly("index", &Scan::index, "Scans before this one (of the log, or of the sensor).")
      .def_readonly("line", &Scan::line, "The line of its block in the log, from 1; 0 when live.")
      .def_property_readonly(
          "timestamp",
          [](const Scan& s) -> py::object {
            // Only negative values mean that no time was recorded; 0 is a time stamp and is
            // returned as such.
            if (s.timestamp < 0) return py::none();
            return py::int_(s.timestamp);
          },
          "The time stamp [ms] as recorded (24 bits: it wraps after 16777216 ms), or None when\n"
          "the scan recorded none.")
      .def_readonly("distances", &Scan::distances,
                    "numpy int64, one distance [mm] per step from step 0, as the controller\n"
                    "decodes them (0 for steps before the first requested; a grouped value at\n"
                    "each step of its group).")
      .def_readonly("angles", &Scan::angles,
                    "numpy float64 (read-only), the direction [rad] of each step of distances:\n"
                    "0 straight ahead, counter-clockwise positive, as the controller gives it.")
      .def_readonly("parameters", &Scan::parameter, "The Parameters in force for this scan.")
      .def_readonly("damage", &Scan::damage,
                    "The Damage that bears on this scan (its block's, and that of the blocks\n"
                    "before it since the last parameter block), as rimo-log export names it;\n"
                    "empty when intact.")
      .def("points", &pointsOf,
           "numpy (n, 2) float64: x and y [mm] of the readings the scan view keeps (strictly\n"
           "between the distance limits, in a direction), in the view's frame: the sensor\n"
           "at the origin facing +y, as rimo-log export --cartesian gives them.")
      .def("__len__", [](const Scan& s) { return s.distances.shape(0); })
      .def("__repr__", &scanRepr)
      .def(py::pickle(&scanState, &scanFromState));
}

}  // namespace

// Turns the feeder's enumerator into its word, so that the Python side holds plain text and needs
// no binding for the enum.
Damage damageOf(const LogFeeder::Damage& damage) {
  return Damage{damage.line, kindName(damage.kind), damage.what};
}

py::array_t<double> anglesOf(const lumo::SensorParameter& parameter, std::size_t steps) {
  const lumo::ScanGeometry geometry(parameter);
  // The index is the step number itself, counted from 0 and not from the first measured step, so
  // angles[i] belongs to distances[i].
  std::vector<double> angles(steps);
  for (std::size_t i = 0; i < steps; ++i) angles[i] = geometry.angleOf(static_cast<int>(i));
  // The flag is cleared on the numpy object itself, so whoever gets a reference to this array
  // finds it read-only.
  py::array_t<double> array = adopt(std::move(angles));
  // Shared by the scans of the same parameters: nobody may change it under the others.
  py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return array;
}

// Keeps just the last result. Scans in a row with equal parameters and step count get references
// to one array, without a copy; alternating between two step counts works the angles out at each
// call.
py::array_t<double> AngleCache::angles(const lumo::SensorParameter& parameter, std::size_t steps) {
  // The step count is compared too, since the same parameters can come with scans of different
  // length: 726 angles do not serve a scan of 500. An array replaced here lives on as long as a
  // scan refers to it.
  if (!filled_ || parameter != parameter_ || static_cast<std::size_t>(angles_.shape(0)) != steps) {
    parameter_ = parameter;
    angles_ = anglesOf(parameter, steps);
    filled_ = true;
  }
  return angles_;
}

void defineValues(py::module_& m) {
  // Parameters and Damage come before Scan, whose attributes return them: pybind11 writes
  // signatures when a method is defined and would show C++ type names for classes not yet bound.
  defineParameters(m);
  defineDamage(m);
  defineScan(m);
}

}  // namespace lumo_python
