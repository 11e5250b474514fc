// Every failure of the module becomes a Python exception here, and only here, with the
// library's own text.

#include <cerrno>

#include "bindings.h"

namespace lumo_python {

namespace {

// Created once by defineErrors; they live as long as the module.
PyObject* log_error = nullptr;
// Both types derive from OSError, so a Python caller's "except OSError" catches them along with
// the built-in exceptions raised below.
PyObject* sensor_error = nullptr;

// OSError's own form, OSError(errno, text, filename), so that str() names the file.
void raiseOsError(PyObject* type, int error, const std::string& text, const std::string& path) {
  // Calling the type builds the instance as Python code would. The type is only borrowed, so its
  // reference count is left as it was, and PyErr_SetObject takes its own reference to the
  // exception before this one goes out of scope.
  py::object exception = py::reinterpret_borrow<py::object>(type)(error, text, path);
  PyErr_SetObject(type, exception.ptr());
}

void raise(const InputFailure& failure) {
  const rimo_files::InputProblem& problem = failure.problem;
  switch (problem.kind) {
    case rimo_files::InputProblem::kMissing:
      raiseOsError(PyExc_FileNotFoundError, ENOENT, problem.text, failure.path);
      return;
    case rimo_files::InputProblem::kFolder:
      raiseOsError(PyExc_IsADirectoryError, EISDIR, problem.text, failure.path);
      return;
    case rimo_files::InputProblem::kNotRegular:
      // No errno is passed for this kind, so the path is put into the message by hand.
      PyErr_SetString(log_error, (failure.path + ": " + problem.text).c_str());
      return;
    case rimo_files::InputProblem::kUnreadable:
    case rimo_files::InputProblem::kNone:
      break;
  }
  // An unreadable file is told apart by its errno: EACCES and EPERM give PermissionError, while
  // EIO, for one, gives a plain OSError that still carries the number and the path.
  const bool denied = problem.error == EACCES || problem.error == EPERM;
  raiseOsError(denied ? PyExc_PermissionError : PyExc_OSError, problem.error, problem.text,
               failure.path);
}

void raise(const OutputFailure& failure) {
  switch (failure.kind) {
    case OutputFailure::kExists:
      raiseOsError(PyExc_FileExistsError, EEXIST, failure.text, failure.path);
      return;
    case OutputFailure::kFolder:
      raiseOsError(PyExc_IsADirectoryError, EISDIR, failure.text, failure.path);
      return;
    case OutputFailure::kUnwritable:
      // Only the text is passed on: errno and filename stay None in Python, and failure.path does
      // not show.
      PyErr_SetString(PyExc_OSError, failure.text.c_str());
      return;
  }
}

// Rethrowing is how the type behind the exception_ptr is found. A type not caught here leaves the
// function again, which tells pybind11 to try its next translator.
void translate(std::exception_ptr thrown) {
  try {
    if (thrown) std::rethrow_exception(thrown);
  } catch (const InputFailure& failure) {
    raise(failure);
  } catch (const OutputFailure& failure) {
    raise(failure);
  } catch (const LogFailure& failure) {
    PyErr_SetString(log_error, failure.text.c_str());
  } catch (const SensorFailure& failure) {
    PyErr_SetString(sensor_error, failure.text.c_str());
  }
}

}  // namespace

void requireReadable(const std::string& path) {
  rimo_files::InputProblem problem = rimo_files::inputProblem(path);
  if (problem.kind != rimo_files::InputProblem::kNone) throw InputFailure{std::move(problem), path};
}

void defineErrors(py::module_& m) {
  log_error = PyErr_NewExceptionWithDoc(
      "lumo.LogError",
      "A file that cannot be read as a log: not a regular file (a pipe, a device), or one\n"
      "whose reading failed before its end. An OSError; missing files and folders raise\n"
      "FileNotFoundError and IsADirectoryError.",
      PyExc_OSError, nullptr);
  sensor_error = PyErr_NewExceptionWithDoc(
      "lumo.SensorError",
      "A sensor that is not found at its port, fails a request, or stops answering. An\n"
      "OSError.",
      PyExc_OSError, nullptr);
  // The steal hands over the reference from creation, so the module's attribute keeps the type
  // alive and the static pointer merely borrows it.
  m.attr("LogError") = py::reinterpret_steal<py::object>(log_error);
  m.attr("SensorError") = py::reinterpret_steal<py::object>(sensor_error);
  // Registered last, since translate needs both types to exist.
  py::register_exception_translator(&translate);
}

}  // namespace lumo_python
