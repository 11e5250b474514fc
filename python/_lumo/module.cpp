// _lumo: the compiled core of the lumo package. It only converts: every scan is decoded by
// the sensor library, every log read through the log library's decoder, every recording
// made by the recorder of rimo-record; the package above adds pandas and the like.

#include "bindings.h"

PYBIND11_MODULE(_lumo, m) {
  m.doc() =
      "The compiled core of lumo: logs and live sensors through the lumo C++ library. Use\n"
      "it through the lumo package, which names the same functions and classes.";
  m.attr("__version__") = LUMO_VERSION;
  lumo_python::defineErrors(m);
  lumo_python::defineValues(m);
  lumo_python::defineLogs(m);
  lumo_python::defineSensor(m);
  // The classes are lumo's, as users name them and pickle finds them.
  for (const char* name : {"Parameters", "Damage", "Scan", "Log", "Stream", "Sensor"}) {
    m.attr(name).attr("__module__") = "lumo";
  }
}
