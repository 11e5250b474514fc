// A live sensor on a serial port, through the recorder's LiveSensor: single shots, a
// stream, and the recording rimo-record makes. The controller takes one thread at a time,
// so every call holds the session's lock; the GIL is released while it waits for the lock
// or the sensor, and taken again only to look for Ctrl-C.

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <lumo/protocol/baudrates.h>
#include "recording/live_sensor.h"
#include "recording/take_scans.h"

#include "bindings.h"

namespace lumo_python {

namespace {

// How often a stream that waits looks for a scan and for Ctrl-C.
constexpr auto kStreamPoll = std::chrono::milliseconds(10);
// Scans a stream keeps while the loop over it is busy (some three seconds of a sensor at
// 600 rpm); older ones are dropped, as the controller drops them.
constexpr int kStreamBuffer = 32;

// What a Sensor and the Streams made from it share. Each holds it through a shared pointer, so a
// Stream still in use keeps the port open after the Sensor object is dropped, and the last owner
// to go ends the session.
struct Session {
  explicit Session(std::string port_name) : port(std::move(port_name)) {}
  // Bounded (the stream stopped, the laser off, the port closed), without the GIL.
  ~Session() {
    // A gil_scoped_release may be made only by a thread that holds the GIL, hence the test. The
    // lock is not taken: with the last owner gone, no other call can be under way.
    if (PyGILState_Check()) {
      py::gil_scoped_release release;
      live.end();
    } else {
      live.end();
    }
  }

  std::string failure(const std::string& text) const { return port + ": " + text; }
  // Reads open, so the caller holds the lock. The failure is a plain C++ object and may be thrown
  // while the GIL is released.
  void requireOpen() const {
    if (!open) throw SensorFailure{failure("the sensor is closed")};
  }
  // Asks live for the line's problem, so the caller holds the lock. Without a problem the text
  // ends after "answering"; with one it follows in brackets.
  std::string vanished() const {
    const std::optional<std::string> problem = live.lineProblem();
    return failure("the sensor stopped answering" + (problem ? " (" + *problem + ")" : ""));
  }

  const std::string port;
  // One call at a time; taken only while the GIL is released.
  std::mutex lock;
  rimo_recording::LiveSensor live;
  // Set once connect has succeeded and cleared by close(). A Stream that outlives close() sees it
  // and leaves live alone.
  bool open = false;  // guarded by lock
  // Shared by single shots and streams, so the indexes run on: a capture gives 0, a stream of
  // three then 1, 2 and 3, and the next capture 4. Recording does not advance it.
  long scans = 0;     // handed out so far; guarded by lock
  // scanOf runs after the lock is let go, so here it is the GIL that keeps threads apart.
  AngleCache angles;  // used with the GIL held
};

using SessionPointer = std::shared_ptr<Session>;

// A scan as the controller gave it, before it becomes a Python Scan.
struct Captured {
  // These members are plain C++ values because captureInto fills them while the GIL is released;
  // scanOf makes the Python objects later.
  std::vector<long> data;
  long timestamp = -1;
  long index = 0;
  lumo::SensorParameter parameter;
};

// The caller holds the lock.
int captureInto(Session& s, Captured& scan) {
  scan.timestamp = -1;
  // Above 0 means a scan came. poll reads 0 as none yet and a negative number as a failure, while
  // a single shot takes both as failure.
  const int count = s.live.sensor().capture(scan.data, &scan.timestamp);
  if (count > 0) {
    // Counted only when a scan came, so empty polls leave no gaps in the indexes.
    scan.index = s.scans++;
    // Copied while the lock is held, so scanOf can use it after another thread has gone on with
    // the sensor.
    scan.parameter = s.live.sensor().parameter();
  }
  return count;
}

// Needs the GIL.
Scan scanOf(Session& s, Captured&& scan) {
  // A live scan stands in no log, so its line is 0 and its damage empty. The angles need the
  // data's size, so the data is moved out afterwards.
  Scan result{scan.index,
              0,
              scan.timestamp < 0 ? -1 : scan.timestamp,
              {},
              s.angles.angles(scan.parameter, scan.data.size()),
              scan.parameter,
              {}};
  result.distances = adopt(std::move(scan.data));
  return result;
}

// Whether Ctrl-C (or another signal whose handler raised) came; the error is then set.
bool interrupted() { return PyErr_CheckSignals() != 0; }

// An iterator that asks for scans by polling. The first poll starts the stream, and finish() stops
// it once, whether the count, a failure, Ctrl-C, close() or the destructor calls it.
class Stream {
 public:
  Stream(SessionPointer session, std::optional<long> count)
      : s_(std::move(session)), count_(count) {}
  ~Stream() { finish(); }

  Scan next() {
    // With a count of 3 the third scan is returned while the stream still runs, and the fourth
    // call stops it. A count of 0 ends here without the sensor ever being started.
    if (done_ || (count_ && taken_ >= *count_)) {
      finish();
      throw py::stop_iteration();
    }
    for (;;) {
      Captured scan;
      // Each poll takes the lock and lets it go again, so calls from other threads get their turn
      // between two polls.
      const Outcome outcome = poll(scan);
      if (outcome == Outcome::kScan) {
        ++taken_;
        return scanOf(*s_, std::move(scan));
      }
      if (outcome == Outcome::kFailed) {
        // Finishing first sets done_, so a next() after the error raises StopIteration instead of
        // polling again.
        finish();
        throw SensorFailure{failure_};
      }
      // Looked at only when no scan came: after a scan control returns to the interpreter, which
      // handles signals itself.
      if (interrupted()) {
        // Takes the error out of Python's error indicator, so finish() runs with none set;
        // throwing the object puts it back.
        py::error_already_set interrupt;
        finish();  // the stream stopped and the laser off before the interrupt goes on
        throw interrupt;
      }
      py::gil_scoped_release release;
      std::this_thread::sleep_for(kStreamPoll);
    }
  }

  // Stops the stream and switches the laser off; the sensor stays open.
  void finish() {
    if (done_) return;
    // Set before the GIL is released, so a second finish() from another thread returns at once
    // while this one waits for the lock.
    done_ = true;
    // The GIL goes before the lock is waited for. record() holds the lock while its callback takes
    // the GIL, so a thread waiting for the lock with the GIL in hand would block both for good.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(s_->lock);
    // After Sensor.close() the session has ended already and there is nothing left to quiet.
    if (s_->open) s_->live.quiet();
  }

 private:
  enum class Outcome { kScan, kNone, kFailed };

  // One look at the sensor without waiting for a scan. It reports through its result and failure_,
  // so that next() can finish the stream before it throws.
  Outcome poll(Captured& scan) {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(s_->lock);
    // Asked on every poll, since another thread may have closed the sensor since the last one.
    if (!s_->open) {
      failure_ = s_->failure("the sensor is closed");
      return Outcome::kFailed;
    }
    lumo::DaxCtrl& sensor = s_->live.sensor();
    // At the start (a stream before may have left the mode as it is), and again after
    // another thread's single shot ended the stream.
    if (!started_ || sensor.captureMode() != lumo::kContinuousCapture) {
      started_ = true;
      sensor.setCaptureMode(lumo::kContinuousCapture);
      sensor.setCaptureBufferSize(kStreamBuffer);
      s_->live.recorder().noteSilenceStart();
      // Worked out again whenever the mode was set again, and kept for the polls in between.
      silence_msec_ = rimo_recording::silenceLimitMsec(sensor, rimo_recording::ScanPlan{});
    }
    const int count = captureInto(*s_, scan);
    if (count > 0) return Outcome::kScan;
    if (count < 0) {
      failure_ = s_->failure(sensor.what());
      return Outcome::kFailed;
    }
    // Reached only with a count of 0, so a scan that has just come is handed out before silence is
    // considered.
    if (s_->live.silentFor(silence_msec_)) {
      failure_ = s_->vanished();
      return Outcome::kFailed;
    }
    return Outcome::kNone;
  }

  SessionPointer s_;
  // Empty for a stream without an end of its own.
  std::optional<long> count_;
  long taken_ = 0;
  bool done_ = false;
  bool started_ = false;
  long silence_msec_ = 0;
  std::string failure_;
};

// Its methods release the GIL, then take the lock, and those that need the sensor check open under
// that same lock, so close() cannot come between the check and the use.
class Sensor {
 public:
  // A failed connect leaves open false and throws; the Session, owned by nobody else yet, is then
  // destroyed and ends live.
  Sensor(const std::string& port, long baudrate) : s_(std::make_shared<Session>(port)) {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(s_->lock);
    if (!s_->live.connect(port, baudrate)) {
      throw SensorFailure{s_->failure(std::string("no sensor: ") + s_->live.what())};
    }
    s_->open = true;
  }

  // Waits for a call under way in another thread, a whole recording included, because that call
  // holds the lock. A second close() returns early.
  void close() {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(s_->lock);
    if (!s_->open) return;
    s_->open = false;
    s_->live.end();
  }

  bool isOpen() {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(s_->lock);
    return s_->open;
  }

  lumo::SensorParameter parameters() {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(s_->lock);
    s_->requireOpen();
    // Returned by value, so the copy is made before the lock is let go.
    return s_->live.sensor().parameter();
  }

  std::vector<std::string> version() {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(s_->lock);
    s_->requireOpen();
    std::vector<std::string> lines;
    if (!s_->live.sensor().versionLines(lines)) throw SensorFailure{s_->failure(s_->live.what())};
    return lines;
  }

  // Switching to single shot ends a running stream's mode. That Stream's next poll notices the
  // other mode and sets continuous capture again, so the two can be mixed.
  Scan capture() {
    Captured scan;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> hold(s_->lock);
      s_->requireOpen();
      lumo::DaxCtrl& sensor = s_->live.sensor();
      if (sensor.captureMode() != lumo::kSingleShotCapture) {
        sensor.setCaptureMode(lumo::kSingleShotCapture);
      }
      // The message is put together while the lock is held, so what() still speaks of this shot.
      if (captureInto(*s_, scan) <= 0) {
        throw SensorFailure{s_->failure(std::string("no scan came: ") + sensor.what())};
      }
    }
    return scanOf(*s_, std::move(scan));
  }

  // Sends nothing to the sensor; a Stream that is never iterated never starts it.
  std::unique_ptr<Stream> stream(std::optional<long> count) {
    if (count && *count < 0) throw py::value_error("count is a number of scans, 0 or more");
    return std::make_unique<Stream>(s_, count);
  }

  long record(const std::string& path, std::optional<double> seconds, std::optional<long> scans,
              const std::string& mode, std::optional<int> interval_msec, bool replace);

  // isOpen() takes the lock, so the text waits while another thread records. The port is const and
  // needs no lock.
  std::string repr() { return "<lumo.Sensor " + s_->port + (isOpen() ? ", open>" : ", closed>"); }

 private:
  SessionPointer s_;
};

// Checks the arguments and turns missing ones into 0 seconds and an interval of -1. Mode "single"
// with 2.5 seconds and interval 100 gives {false, 2.5, 100}. The number of scans is only checked
// here; record() hands it to the recorder.
rimo_recording::ScanPlan planOf(std::optional<double> seconds, std::optional<long> scans,
                                const std::string& mode, std::optional<int> interval_msec) {
  // Written as a negation so that NaN, which fails both tests, is refused along with infinity, 0
  // and negative times.
  if (seconds && !(std::isfinite(*seconds) && *seconds > 0)) {
    throw py::value_error("seconds is a time above 0");
  }
  if (scans && *scans < 1) throw py::value_error("scans is a number of scans above 0");
  if (mode != "continuous" && mode != "single") {
    throw py::value_error("mode is \"continuous\" or \"single\"");
  }
  if (interval_msec && (*interval_msec < 0 || mode != "single")) {
    throw py::value_error("interval is milliseconds, 0 or more, between single shots");
  }
  return rimo_recording::ScanPlan{mode == "continuous", seconds.value_or(0),
                                  interval_msec.value_or(-1)};
}

// stat follows links, so a link to a folder counts as one; a path that cannot be looked up does
// not.
bool isFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

long Sensor::record(const std::string& path, std::optional<double> seconds,
                    std::optional<long> scans, const std::string& mode,
                    std::optional<int> interval_msec, bool replace) {
  // Comes first, so wrong arguments raise before the file or the sensor is touched.
  const rimo_recording::ScanPlan plan = planOf(seconds, scans, mode, interval_msec);
  // Declared outside the block below, so that it outlives it and is thrown once the GIL is back
  // and the lock free.
  std::unique_ptr<py::error_already_set> interrupt;
  long written = 0;
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(s_->lock);
    s_->requireOpen();
    rimo_recording::LogRecorder& recorder = s_->live.recorder();
    // Opened before scans are taken, so a path that cannot be used fails at once.
    if (!recorder.open(path, replace)) {
      // A refusal means a folder or an existing file, and isFolder tells which; a failure without
      // refusal counts as unwritable.
      const auto kind = !recorder.refused() ? OutputFailure::kUnwritable
                        : isFolder(path)    ? OutputFailure::kFolder
                                            : OutputFailure::kExists;
      throw OutputFailure{kind, recorder.what(), path};
    }
    // planOf refuses numbers below 1, so 0 reaches the recorder only when no number was given.
    recorder.setScanLimit(scans.value_or(0));
    if (!recorder.start()) throw OutputFailure{OutputFailure::kUnwritable, recorder.what(), path};
    // The callback takes the GIL just long enough to look for a signal, with the lock held
    // throughout. Once an interrupt is stored it keeps answering true without looking again.
    const rimo_recording::ScansEnd end = rimo_recording::takeScans(s_->live, plan, [&] {
      py::gil_scoped_acquire acquire;
      if (!interrupt && interrupted()) interrupt = std::make_unique<py::error_already_set>();
      return interrupt != nullptr;
    });
    // As rimo-record ends: the log ends on the last response complete now, the stream and
    // the laser are stopped, and the log is renamed into place (also after Ctrl-C).
    recorder.stop();
    // Put together before quiet() works on the line, so that it tells the state in which the
    // recording ended.
    const std::string vanished = s_->vanished();
    s_->live.quiet();
    // finish() stands on the left of the || so that it runs however the scans ended, a failed
    // write included.
    if (!recorder.finish() || end == rimo_recording::ScansEnd::WriteFailed) {
      throw OutputFailure{OutputFailure::kUnwritable, recorder.what(), path};
    }
    written = recorder.scansWritten();
    // Thrown after finish(), so the log already stands under its name when the caller learns that
    // the sensor is gone.
    if (end == rimo_recording::ScansEnd::Vanished) {
      throw SensorFailure{vanished + "; " + path + " keeps the " + std::to_string(written) +
                          " scans received before"};
    }
  }
  if (interrupt) throw std::move(*interrupt);
  return written;
}

}  // namespace

// Stream is defined before Sensor so that the signature pybind11 writes for Sensor.stream can name
// the Python class. A Stream needs no keep-alive tie to its Sensor, as it shares the Session.
void defineSensor(py::module_& m) {
  py::class_<Stream>(m, "Stream",
                     "Sensor.stream's iterator: the sensor's continuous scans as they come.\n"
                     "Ending it (its count reached, close(), the end of a with block, or\n"
                     "the iterator dropped) stops the stream and switches the laser off.")
      .def("__iter__", [](Stream& stream) -> Stream& { return stream; })
      .def("__next__", &Stream::next)
      .def("close", &Stream::finish, "Stops the stream and switches the laser off.")
      .def("__enter__", [](Stream& stream) -> Stream& { return stream; })
      .def("__exit__", [](Stream& stream, const py::args&) { stream.finish(); });

  py::class_<Sensor>(m, "Sensor",
                     "A RIMO 2.0 sensor on a serial port, connected on creation: the rate it\n"
                     "answers at is found as the controller finds it (a few seconds at most),\n"
                     "then the line is set to baudrate and the parameters are read. Raises\n"
                     "SensorError when no sensor answers. Use it in a with block, or close()\n"
                     "it: the stream is stopped, the laser switched off and the port closed.\n"
                     "Calls from several threads take turns. A port that does not begin with\n"
                     "\"/\" is looked up under /dev/.")
      .def(py::init<const std::string&, long>(), py::arg("port"),
           py::arg("baudrate") = lumo::kDefaultBaudrate)
      .def("close", &Sensor::close, "Stops the sensor, switches the laser off, closes the port.")
      .def_property_readonly("is_open", &Sensor::isOpen, "Whether the port is open.")
      .def("__enter__", [](Sensor& sensor) -> Sensor& { return sensor; })
      .def("__exit__", [](Sensor& sensor, const py::args&) { sensor.close(); })
      .def_property_readonly("parameters", &Sensor::parameters,
                             "The sensor's Parameters, as read when it connected.")
      .def_property_readonly("version", &Sensor::version,
                             "The sensor's \"VV\" answer: its lines (vendor, product, firmware,\n"
                             "protocol, serial number), as a list of str.")
      .def("capture", &Sensor::capture,
           "One single shot (\"GD\") of the whole range, as a Scan. Raises SensorError when no\n"
           "scan comes (within about a second).")
      .def("stream", &Sensor::stream, py::arg("count") = py::none(),
           "The continuous capture (\"MD\"): a Stream of Scans as the sensor sends them,\n"
           "count of them, or until the loop stops when count is None. Ctrl-C ends it within\n"
           "some milliseconds (KeyboardInterrupt, the stream stopped and the laser off\n"
           "first); a sensor that stops answering raises SensorError.")
      .def(
          "record",
          [](Sensor& sensor, const std::filesystem::path& path, std::optional<double> seconds,
             std::optional<long> scans, const std::string& mode, std::optional<int> interval,
             bool replace) {
            return sensor.record(path.string(), seconds, scans, mode, interval, replace);
          },
          py::arg("path"), py::arg("seconds") = py::none(), py::arg("scans") = py::none(),
          py::arg("mode") = "continuous", py::arg("interval") = py::none(),
          py::arg("replace") = false,
          "Records the sensor into a log at path, as rimo-record does: its responses as they\n"
          "came, one block each, starting with its parameters; until seconds, scans or\n"
          "Ctrl-C (the log is kept, then KeyboardInterrupt goes on), in mode \"continuous\"\n"
          "(the stream) or \"single\" (a shot every interval milliseconds, by default the\n"
          "scan period). The log is written beside path and renamed into place at the end;\n"
          "an existing file is replaced only with replace=True (else FileExistsError). A\n"
          "sensor that stops answering ends it as well, with SensorError, the log keeping\n"
          "what came before. Returns the number of scans written.")
      .def("__repr__", &Sensor::repr);
}

}  // namespace lumo_python
